#include "instruments/viwindow.h"

#include "hardware/instrumentfactory.h"
#include "hardware/interfacevi.h"
#include "instruments/instrumentshell.h"
#include "platform/mfc/file.h"

#include <chrono>
#include <thread>

namespace {
constexpr UINT WM_REAP_INSTRUMENT = WM_APP + 0x301;

// Deletes instrument objects whose windows went while the card object still held them (it marks
// them closed when it lets go). One hidden window for the whole process.
class CInstrumentReaper : public CWnd
{
public:
    static void Post(CVIWindow* window)
    {
        static CInstrumentReaper* reaper = [] {
            auto* r = new CInstrumentReaper;
            r->CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
            return r;
        }();
        if (!reaper->m_hWnd || !reaper->PostMessage(WM_REAP_INSTRUMENT, reinterpret_cast<WPARAM>(window), 0)) {
            // nowhere to go later: keeping the object is the safe side
        }
    }
    LRESULT OnReap(WPARAM wParam, LPARAM)
    {
        auto* window = reinterpret_cast<CVIWindow*>(wParam);
        // still unmarked: something may step it yet, so it stays
        if (window->GetState() == CVIEventSink::Closed) delete window;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInstrumentReaper, CWnd)
ON_MESSAGE(WM_REAP_INSTRUMENT, OnReap)
END_MESSAGE_MAP()
}  // namespace

BEGIN_MESSAGE_MAP(CVIWindow, CVIView)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CVIWindow::CVIWindow() = default;

CVIWindow::~CVIWindow() = default;

BOOL CVIWindow::CreateInstrumentWindow(CWnd* parent)
{
    return CreateEx(0, nullptr, nullptr, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CRect(10, 10, 100, 100), parent, 0);
}

bool CVIWindow::CreateInstrumentWindow()
{
    CWnd* parent = GetInstrumentMainWindow();
    if (!parent || !parent->m_hWnd) parent = CWnd::GetActiveWindow();
    return CreateInstrumentWindow(parent) != FALSE;
}

void CVIWindow::PlaceWindow(int x, int y, int cascade)
{
    if (x != -1 && y != -1) {
        SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    CenterWindow();
    if (cascade <= 0) return;
    CRect r;
    GetWindowRect(&r);
    SetWindowPos(nullptr, r.left + cascade * ::GetSystemMetrics(SM_CXDLGFRAME), r.top + cascade * ::GetSystemMetrics(SM_CYCAPTION), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CVIWindow::ShowNormal()
{
    ShowWindow(SW_SHOWNORMAL);
    UpdateWindow();
}

void CVIWindow::DestroyInstrument()
{
    // never registered: no worker will take a last step with it
    m_host = nullptr;
    SetState(Closed);
    if (m_hWnd) DestroyWindow();  // the window takes its object along
    else delete this;
}

BOOL CVIWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    static LPCTSTR windowClass = nullptr;
    if (!windowClass) windowClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!cs.lpszClass) cs.lpszClass = windowClass;
    if (m_bResizable) cs.style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    return CVIView::PreCreateWindow(cs);
}

// -- settings kept between openings -------------------------------------------------------------

void CVIWindow::LoadState()
{
    CFile* file = GetStateFile();
    if (!file || file->GetLength() == 0) return;
    file->SeekToBegin();
    CArchive ar(file, CArchive::load, 4096);
    Serialize(ar);
}

void CVIWindow::SaveState()
{
    CFile* file = GetStateFile();
    if (!file) return;
    file->SeekToBegin();
    CArchive ar(file, CArchive::store);
    Serialize(ar);
    ar.Close();
}

BOOL CVIWindow::OnLayoutLoaded()
{
    LoadState();
    SetWindow(m_hWnd);
    SetState(Active);
    return CVIView::OnLayoutLoaded();
}

// -- the event sink -----------------------------------------------------------------------------

CString CVIWindow::GetTitle()
{
    CString title;
    if (m_hWnd) GetWindowText(title);
    return title;
}

void CVIWindow::Show(bool show)
{
    if (!m_hWnd) return;
    if (show) {
        ShowWindow(SW_SHOW);
        BringWindowToTop();
    } else {
        ShowWindow(SW_HIDE);
    }
}

void CVIWindow::ToggleVisible()
{
    if (m_hWnd) ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

bool CVIWindow::IsVisible() { return m_hWnd && IsWindowVisible(); }

bool CVIWindow::OnEvent(int code, CStreamIO* stream)
{
    if (code == kCloseEvent) {
        OnInstrumentEvent(stream);
        return false;
    }
    if (UpdatesSuspended()) return false;
    return OnPollEvent(stream) != FALSE;
}

LRESULT CVIWindow::DeliverMessage(UINT message, WPARAM wParam, LPARAM lParam, bool synchronous)
{
    HWND h = static_cast<HWND>(CVIEventSink::GetWindow());
    if (!::IsWindow(h)) return 0;
    if (synchronous) return ::SendMessage(h, message, wParam, lParam);
    DWORD_PTR result = 0;
    ::SendMessageTimeout(h, message, wParam, lParam, SMTO_BLOCK, 500, &result);
    return static_cast<LRESULT>(result);
}

void CVIWindow::SerializeWindow(CArchive& ar)
{
    if (ar.IsStoring()) {
        WINDOWPLACEMENT wp;
        GetWindowPlacement(&wp);
        ar << DWORD(GetId() - 10000) << DWORD(wp.rcNormalPosition.left) << DWORD(wp.rcNormalPosition.top);
        ar << BYTE(IsWindowVisible() ? 1 : 0);
    } else {
        DWORD left, top;
        BYTE visible;
        ar >> left >> top >> visible;
        SetWindowPos(nullptr, static_cast<LONG>(left), static_cast<LONG>(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(visible ? SW_SHOWNORMAL : SW_HIDE);
    }
    Serialize(ar);
}

// -- window messages ----------------------------------------------------------------------------

void CVIWindow::OnSize(UINT type, int cx, int cy)
{
    if (m_bResizePending) {
        m_cxClient = cx;
        m_cyClient = cy;
        m_bResizePending = 0;
        m_remW = m_remH = 0;
        return;
    }
    if (m_bResizable && GetState() == Active) {
        int dx = cx - m_cxClient, dy = cy - m_cyClient;
        if (m_zoomNum != m_zoomDen) {
            // pixel changes become layout units; what does not make a whole unit is carried
            const int w = m_zoomDen * dx + m_remW;
            dx = w / m_zoomNum;
            m_remW = w % m_zoomNum;
            const int h = m_zoomDen * dy + m_remH;
            dy = h / m_zoomNum;
            m_remH = h % m_zoomNum;
        }
        if (dx || dy) {
            OnLayoutResize(dx, dy);
            Invalidate(FALSE);
        }
    }
    m_cxClient = cx;
    m_cyClient = cy;
    CVIView::OnSize(type, cx, cy);
}

void CVIWindow::OnGetMinMaxInfo(MINMAXINFO* mmi)
{
    if (GetState() != Active) {
        mmi->ptMinTrackSize = POINT{0, 0};
        return;
    }
    GetZoomedLayoutSize(mmi);
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    mmi->ptMinTrackSize.x += window.Width() - client.Width();
    mmi->ptMinTrackSize.y += window.Height() - client.Height();
}

void CVIWindow::OnSysCommand(UINT id, LPARAM lParam)
{
    // the close box hides the instrument; it stays open and the card object still polls it
    if ((id & 0xFFF0) == SC_CLOSE) {
        ShowWindow(SW_HIDE);
        return;
    }
    CVIView::OnSysCommand(id, lParam);
}

void CVIWindow::OnClose()
{
    // a control holds the mouse inside its own loop; the window goes when the press is over
    if (IsPressing()) {
        m_closePending = true;
        return;
    }
    CVIEventSink::Detach();
    SaveState();
    ShowWindow(SW_HIDE);
    if (CWnd* main = GetInstrumentMainWindow(); main && main->m_hWnd) main->UpdateWindow();
    CVIView::OnClose();
}

void CVIWindow::OnPressEnded()
{
    if (m_closePending) {
        m_closePending = false;
        PostMessage(WM_CLOSE);
    }
}

bool CVIWindow::WaitUntilClosed()
{
    if (GetState() == Closed) return true;
    CInterfaceVI* host = m_host;
    // the last step with the instrument, where no worker will take it
    auto takeLastStep = [&]() {
        CSingleLock list(&host->GetListLock(), true);
        if (host->GetInstruments().GetArray().IndexOf(this) < 0) return;
        {
            StreamHandle stream = host->GetStream();
            CSingleLock comm(&host->GetCommLock(), true);
            OnEvent(kCloseEvent, stream.get());
        }
        SetState(Closed);
        host->GetInstruments().Remove(this);
    };
    if (!host) {
        SetState(Closed);
        return true;
    }
    if (host->GetInstruments().GetArray().IndexOf(this) < 0) {
        // out of the list but not marked: the card object is closing it and marks it when the
        // close message returns; waiting here would only hold that up
        m_deferDelete = true;
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDestroyWaitMs);
    for (;;) {
        if (GetState() == Closed) return true;
        if (!host->IsLoopRunning()) {
            takeLastStep();
            if (GetState() != Closed) SetState(Closed);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return GetState() == Closed;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CVIWindow::OnDestroy()
{
    ClearLayout();
    if (CWnd* main = GetInstrumentMainWindow(); main && main->m_hWnd && main != this) main->BringWindowToTop();
    // an object the worker may still step must not go with its window
    m_keepObject = !WaitUntilClosed();
    CVIView::OnDestroy();
}

void CVIWindow::PostNcDestroy()
{
    if (m_keepObject) return;
    if (m_deferDelete) {
        m_bSelfDelete = false;
        CInstrumentReaper::Post(this);
        return;
    }
    CVIView::PostNcDestroy();
}

BOOL CVIWindow::OnHelpInfo(HELPINFO*)
{
    IInstrumentShell* shell = GetInstrumentShell();
    if (!shell) return TRUE;
    const CString path = shell->GetHelpFilePath(GetId(), IInstrumentShell::kHelpContext);
    if (!path.IsEmpty()) shell->ShowHtmlHelp(path + u">context", IInstrumentShell::kHelpContext, GetId());
    return TRUE;
}

namespace {

// The interface object's factory gives every id without a class of its own the plain window.
const bool g_plainWindowRegistered = [] {
    instrumentfactory::Register(instrumentfactory::kFallback, [](const InstrumentDevices&) -> IInstrumentWindow* { return new CVIWindow; });
    return true;
}();

}  // namespace
