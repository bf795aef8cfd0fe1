/*
 * Runs an instrument face: a view that keeps a list of hotspots in layout units and scales them to
 * the window by m_zoomNum / m_zoomDen. LoadLayout fills the list through a sink, and
 * OnLayoutLoaded then fits the window to the zoom. Mouse positions are unzoomed before hit
 * testing, and hotspot rectangles are zoomed before they are invalidated. The cursors and zoom
 * settings are shared by the process and are in place once the first view is built. Update
 * messages come in through WindowProc, while OnPollEvent decides whether a measurement step is
 * due.
 */
#include "instruments/viview.h"
#include "instruments/hottoggle.h"

#include "hardware/vieventsink.h"
#include "instruments/hotframe.h"
#include "instruments/hotstatus.h"
#include "instruments/layoutreader.h"
#include "instruments/viskinmanager.h"
#include "platform/gdi/cdc.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <mutex>

HCURSOR CVIView::s_arrowCursor = nullptr;
HCURSOR CVIView::s_handCursor = nullptr;

namespace {
std::mutex g_processMutex;
bool g_processReady = false;
CVIView::ZoomSettings g_zoom;

// Leaves the default in place unless a REG_DWORD of full size is found. Only the low 16 bits
// count, so 65536 reads as 0 and then meets the zero check in InitProcessValues.
void ReadZoomValue(HKEY key, const char16_t* name, int& value)
{
    DWORD type = 0, v = 0, size = sizeof(v);
    if (win32::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(v))
        value = static_cast<WORD>(v);
}

// The cursors and the zoom settings, once per process.
void InitProcessValues()
{
    // Held for the whole read, so a second thread waits and then finds complete values.
    std::lock_guard<std::mutex> l(g_processMutex);
    if (g_processReady) return;
    g_zoom = CVIView::ZoomSettings{};
    HKEY key = nullptr;
    if (win32::RegOpenKeyEx(HKEY_LOCAL_MACHINE, CVISkinManager::kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadZoomValue(key, u"ZoomNom", g_zoom.nom);
        ReadZoomValue(key, u"ZoomDenom", g_zoom.denom);
        ReadZoomValue(key, u"ZoomNom2", g_zoom.nom2);
        ReadZoomValue(key, u"ZoomDenom2", g_zoom.denom2);
        win32::RegCloseKey(key);
    }
    // a zero would divide by zero in every conversion
    if (g_zoom.nom == 0 || g_zoom.denom == 0) g_zoom.nom = g_zoom.denom = 100;
    // Both halves are replaced together, since one read value beside one default would give a
    // ratio nobody set: 150 and 0 become 200 and 100.
    if (g_zoom.nom2 == 0 || g_zoom.denom2 == 0) g_zoom.nom2 = 200, g_zoom.denom2 = 100;
    g_processReady = true;
}

// The client device context of a view, prepared for the zoom; a memory context stands in when
// the window has none, so that the mapping still converts positions.
class ZoomDC
{
public:
    explicit ZoomDC(const CVIView* view) : m_view(view)
    {
        HDC h = ::GetDC(view->m_hWnd);
        // Remembers how the handle was got: a window's context goes back through ReleaseDC, a
        // created one through DeleteDC.
        m_window = h != nullptr;
        if (!h) h = ::CreateCompatibleDC(nullptr);
        m_dc.Attach(h);
        m_saved = m_dc.SaveDC();
        view->PrepareZoomDC(&m_dc);
    }
    ~ZoomDC()
    {
        // Restored while still attached, then detached, because the CDC destructor would otherwise
        // delete the handle itself.
        m_dc.RestoreDC(m_saved);
        HDC h = m_dc.Detach();
        if (m_window) ::ReleaseDC(m_view->m_hWnd, h);
        else ::DeleteDC(h);
    }
    CDC* operator->() { return &m_dc; }
    CDC* Get() { return &m_dc; }

private:
    const CVIView* m_view;
    CDC m_dc;
    bool m_window = false;
    int m_saved = 0;
};

// Hands the layout's parts to the view as the reader meets them.
class ViewLayoutSink : public ILayoutReaderSink
{
public:
    using SizeFn = std::function<void(LONG, LONG)>;
    ViewLayoutSink(CVIView* view, SizeFn onSize) : m_view(view), m_onSize(std::move(onSize)) {}

    void OnLayoutSize(LONG w, LONG h) override { m_onSize(w, h); }
    void OnLayoutTitle(const CString& title) override { m_view->SetWindowText(title); }
    void OnCustomElement(DWORD kind, DWORD param, const RECT& rect) override
    {
        if (CHotspot* h = m_view->CreateCustomElement(kind, param, &rect)) m_view->AddHotspot(h);
    }
    bool OnControlRecord(DWORD type, CArchive& ar) override
    {
        CHotspot* h = m_view->CreateHotspot(0, 0, type);
        if (!h) return false;
        // Added before its record is read, so the view still holds the hotspot if Serialize
        // throws. OnLoaded must come last, when the data is in.
        m_view->AddHotspot(h);
        h->Serialize(ar);
        h->OnLoaded();
        return true;
    }
    void OnLayoutEnd() override { m_view->Invalidate(TRUE); }

private:
    CVIView* m_view;
    SizeFn m_onSize;
};
}  // namespace

BEGIN_MESSAGE_MAP(CVIView, CView)
ON_WM_CREATE()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const CVIView::ZoomSettings& CVIView::GetZoomSettings()
{
    InitProcessValues();
    return g_zoom;
}

void CVIView::ResetProcessValues()
{
    // The next view loads the cursors and the settings again; existing views keep the zoom they
    // copied.
    std::lock_guard<std::mutex> l(g_processMutex);
    g_processReady = false;
    s_arrowCursor = s_handCursor = nullptr;
}

CVIView::CVIView()
{
    const ZoomSettings& z = GetZoomSettings();
    if (!s_arrowCursor) {
        // The pair is chosen once, by the skin current at the first view, so the skin has to be
        // loaded before that. A later skin does not change the hand cursor until
        // ResetProcessValues has run.
        s_arrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
        // with hover highlighting the arrow stays and the control lights up instead
        s_handCursor = GetSkinManager()->m_hoverHighlight ? s_arrowCursor : ::LoadCursor(nullptr, IDC_HAND);
    }
    m_zoomNum = z.nom;
    m_zoomDen = z.denom;
    // the host sends its update message under the program's registered name
    static const UINT updateMessage = [] {
        UINT m = ::RegisterWindowMessage(u"WM_VI_ONUPDATEUI");
        if (m) SetViUpdateMessage(m);
        return m;
    }();
    (void)updateMessage;
}

CVIView::~CVIView() { m_hotspots.DeleteAll(); }

// -- layout -------------------------------------------------------------------------------------

void CVIView::ClearLayout() { DeleteAllHotspots(); }

void CVIView::DeleteAllHotspots()
{
    // Cleared first, because it points at a hotspot in the list and would dangle after DeleteAll.
    m_pHovered = nullptr;
    m_hotspots.DeleteAll();
}

void CVIView::AddHotspot(CHotspot* hotspot)
{
    if (!hotspot) return;
    // A sink set earlier is kept.
    if (!hotspot->GetNotifySink()) hotspot->SetNotifySink(this);
    m_hotspots.Add(hotspot);
}

CHotspot* CVIView::CreateHotspot(int, int, DWORD type)
{
    CHotspot* h = CreateHotspotOfType(type);
    if (h) h->SetNotifySink(this);
    return h;
}

SIZE CVIView::WindowSizeForClient(int w, int h) const
{
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Adds the present frame: a window of 216 by 239 with a client area of 200 by 200 adds 16 and
    // 39 to the size asked for.
    return SIZE{w + window.Width() - client.Width(), h + window.Height() - client.Height()};
}

void CVIView::LoadLayout(CArchive& ar)
{
    if (!ar.IsLoading()) return;
    DeleteAllHotspots();
    ViewLayoutSink sink(this, [this](LONG w, LONG h) {
        // The loaded size is kept apart because SetLayoutSize can change the layout size, while
        // the minimum window size and the fit of the second zoom start from the size in the
        // layout.
        m_layoutWidth = m_loadedWidth = w;
        m_layoutHeight = m_loadedHeight = h;
        if (m_hWnd) {
            const SIZE s = WindowSizeForClient(w, h);
            SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    });
    ReadLayoutBody(ar, sink);
}

BOOL CVIView::OnLayoutLoaded()
{
    // At 100 / 100 the window already has its size from LoadLayout.
    if (m_zoomNum != 100 || m_zoomDen != 100) {
        m_bResizePending = 1;
        RecalcLayout();
    }
    return TRUE;
}

void CVIView::RecalcLayout()
{
    // -1 keeps both dimensions, so only the window is worked out again from the current zoom.
    SetLayoutSize(-1, -1);
    Invalidate(FALSE);
}

void CVIView::SetLayoutSize(int width, int height)
{
    if (width != -1) m_layoutWidth = width;
    if (height != -1) m_layoutHeight = height;
    if (!m_hWnd) return;
    const SIZE s = WindowSizeForClient(win32::MulDiv(m_layoutWidth, m_zoomNum, m_zoomDen),
                                       win32::MulDiv(m_layoutHeight, m_zoomNum, m_zoomDen));
    SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect window;
    GetWindowRect(&window);
    const CRect desktop = GetDesktopRect();
    // A window that runs over the right or bottom edge is centred; otherwise it stays where it is.
    if (window.right > desktop.right || window.bottom > desktop.bottom) {
        const int x = desktop.left + (desktop.Width() - window.Width()) / 2;
        const int y = desktop.top + (desktop.Height() - window.Height()) / 2;
        SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

CRect CVIView::GetDesktopRect() const
{
    return CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
}

void CVIView::GetZoomedLayoutSize(MINMAXINFO* mmi)
{
    if (m_bResizable) {
        mmi->ptMinTrackSize.x = win32::MulDiv(m_loadedWidth, m_zoomNum, m_zoomDen);
        mmi->ptMinTrackSize.y = win32::MulDiv(m_loadedHeight, m_zoomNum, m_zoomDen);
    } else {
        mmi->ptMinTrackSize = POINT{0, 0};
    }
}

void CVIView::ToggleZoom()
{
    if (m_bResizable) SetLayoutSize(-1, -1);
    m_bResizePending = 1;
    const ZoomSettings& z = GetZoomSettings();
    if (m_bSecondZoom) {
        m_zoomNum = z.nom;
        m_zoomDen = z.denom;
        m_bSecondZoom = 0;
    } else {
        m_zoomNum = z.nom2;
        m_zoomDen = z.denom2;
        m_bSecondZoom = 1;
        if (m_hWnd && m_loadedWidth > 0 && m_loadedHeight > 0) {
            CRect window, client;
            GetWindowRect(&window);
            GetClientRect(&client);
            const int frameW = window.Width() - client.Width();
            const int frameH = window.Height() - client.Height();
            const CRect desktop = GetDesktopRect();
            // Limits the second zoom to the screen. With a layout 1000 wide, a frame of 16, a
            // desktop of 1616 and a denominator of 100, a numerator of 200 needs 2016, so it falls
            // to 1600 * 100 / 1000 = 160. Truncation keeps the result from exceeding the desktop.
            if (win32::MulDiv(m_loadedWidth, m_zoomNum, m_zoomDen) + frameW > desktop.Width())
                m_zoomNum = static_cast<int>(static_cast<double>(desktop.Width() - frameW) * m_zoomDen / m_loadedWidth);
            if (win32::MulDiv(m_loadedHeight, m_zoomNum, m_zoomDen) + frameH > desktop.Height()) {
                const int n = static_cast<int>(static_cast<double>(desktop.Height() - frameH) * m_zoomDen / m_loadedHeight);
                // The smaller limit serves both directions, which keeps the proportions.
                m_zoomNum = std::min(m_zoomNum, n);
            }
            // The numerator becomes the divisor in UnzoomPoint, so it must not reach 0.
            if (m_zoomNum < 1) m_zoomNum = 1;
        }
    }
    RecalcLayout();
}

// -- zoom ---------------------------------------------------------------------------------------

void CVIView::ZoomPoint(POINT* p) const
{
    // MulDiv rounds to the nearest number and multiplies in 64 bits: 33 at 150 / 100 becomes 50,
    // not 49.
    p->x = win32::MulDiv(p->x, m_zoomNum, m_zoomDen);
    p->y = win32::MulDiv(p->y, m_zoomNum, m_zoomDen);
}

void CVIView::ZoomRect(RECT* r) const
{
    // A RECT stores left and top, then right and bottom, as a POINT stores x and y, so each corner
    // is converted in place.
    ZoomPoint(reinterpret_cast<POINT*>(&r->left));
    ZoomPoint(reinterpret_cast<POINT*>(&r->right));
}

void CVIView::UnzoomPoint(POINT* p) const
{
    // The same fraction turned over. Because of rounding a round trip can miss its start: at 50 /
    // 100, 3 zooms to 2 and comes back as 4.
    p->x = win32::MulDiv(p->x, m_zoomDen, m_zoomNum);
    p->y = win32::MulDiv(p->y, m_zoomDen, m_zoomNum);
}

void CVIView::UnzoomRect(RECT* r) const
{
    UnzoomPoint(reinterpret_cast<POINT*>(&r->left));
    UnzoomPoint(reinterpret_cast<POINT*>(&r->right));
}

void CVIView::PrepareZoomDC(CDC* dc) const
{
    // Must come first: the extents cannot be changed in the fixed mapping modes.
    dc->SetMapMode(MM_ANISOTROPIC);
    // Extents are whole numbers, so they are enlarged before the zoom is applied. From 1, scaling
    // by 150 / 100 would truncate to 1; from 1000 it gives 1500 and the ratio holds.
    dc->ScaleWindowExt(1000, 1, 1000, 1);
    dc->ScaleViewportExt(1000, 1, 1000, 1);
    dc->ScaleViewportExt(m_zoomNum, m_zoomDen, m_zoomNum, m_zoomDen);
}

// -- painting -----------------------------------------------------------------------------------

void CVIView::DrawSkinElement(CDC* dc, RECT r) { GetSkinManager()->DrawPanel(dc, r); }


void CVIView::InvalidateHotspot(CHotspot* hotspot, int inflate, BOOL erase)
{
    if (!hotspot || !m_hWnd) return;
    // Works on a copy and inflates it before zooming, so inflate counts in layout units, unlike
    // the one pixel in OnHotspotInvalidate.
    CRect r = hotspot->m_rect;
    r.InflateRect(inflate, inflate);
    ZoomRect(&r);
    InvalidateRect(&r, erase);
}

void CVIView::OnHotspotInvalidate(CHotspot* hotspot)
{
    if (!hotspot || !m_hWnd) return;
    CRect r = hotspot->m_rect;
    ZoomRect(&r);
    // rounding of the zoom may put an edge one pixel further out
    r.InflateRect(1, 1);
    InvalidateRect(&r, FALSE);
}

void CVIView::SetHotspotState(CHotStatus* lamp, BYTE state)
{
    if (lamp && lamp->SetState(state)) InvalidateHotspot(lamp, 0, FALSE);
}

void CVIView::SendCommand(CHotspot* hotspot)
{
    // SendMessage returns after the handler has run, so a caller must expect the face to have
    // changed. The cast through UINT keeps a negative id from being sign-extended.
    if (hotspot && m_hWnd) SendMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<UINT>(hotspot->m_id)), 0);
}

// -- mouse --------------------------------------------------------------------------------------

BOOL CVIView::IsHotspotActive(CHotspot* h) { return h && h->IsVisible() && !h->IsStatic() && !h->IsDisabled(); }

void CVIView::SetHotspotCursor(CHotspot* h)
{
    if (!h || (h->m_flags & (kHotStatic | kHotNoHandCursor))) ::SetCursor(s_arrowCursor);
    else h->SetHotCursor(s_handCursor);
}

void CVIView::OnMouseMove(UINT, CPoint point)
{
    if (!GetSkinManager()->m_hoverHighlight) return;
    UnzoomPoint(&point);
    CHotspot* h = m_hotspots.HitTest(point.x, point.y);
    // The old hotspot is unlit before the new one is lit. m_pHovered takes the new hit even when
    // it is null, static or disabled; only the lighting needs an active one.
    if (h != m_pHovered) {
        if (CHotspot* old = m_pHovered; old && old->IsVisible() && !old->IsDisabled() && !old->IsStatic()) {
            old->SetHover(FALSE, &point);
            InvalidateHotspot(old, 0, FALSE);
        }
        if (h && IsHotspotActive(h)) {
            TRACKMOUSEEVENT tme;
            tme.cbSize = sizeof(tme);
            // Windows sends WM_MOUSELEAVE once for each request, so it is asked for again whenever
            // another hotspot lights up.
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hWnd;
            ::TrackMouseEvent(&tme);
            h->SetHover(TRUE, &point);
            InvalidateHotspot(h, 0, FALSE);
        }
        m_pHovered = h;
    } else if (h && (h->m_flags & kHotMouseMove)) {
        if (h->OnMouseMove(point.x, point.y)) InvalidateHotspot(h, 0, FALSE);
    }
}

void CVIView::OnMouseLeave()
{
    if (m_pHovered && IsHotspotActive(m_pHovered)) {
        const POINT origin{0, 0};
        m_pHovered->SetHover(FALSE, &origin);
        InvalidateHotspot(m_pHovered, 0, FALSE);
    }
}

void CVIView::OnLButtonDown(UINT, CPoint point)
{
    UnzoomPoint(&point);
    // Hit tested afresh, because OnMouseMove does not set m_pHovered when hover highlighting is
    // off.
    m_pHovered = m_hotspots.HitTest(point.x, point.y);
    if (m_pHovered) OnHotspotHit();
    CHotspot* h = m_pHovered;
    if (!h || !h->IsVisible() || h->IsDisabled()) return;
    // A count and not a flag, so a press handled inside another leaves the outer one marked.
    // OnPressEnded is called after the count has gone down again.
    ++m_pressDepth;
    BOOL taken;
    {
        ZoomDC dc(this);
        taken = h->OnLButtonDown(dc.Get(), this);
    }
    // the press may have run commands that changed the face
    if (taken && h->m_type == kHotRadio && m_hotspots.IndexOf(h) >= 0) SelectRadio(static_cast<CHotRadio*>(h));
    --m_pressDepth;
    OnPressEnded();
}

BOOL CVIView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT && wnd == this) {
        POINT p{};
        ::GetCursorPos(&p);
        ScreenToClient(&p);
        UnzoomPoint(&p);
        SetHotspotCursor(m_hotspots.HitTest(p.x, p.y));
        // TRUE stops the default handling, which would put the window class's cursor back.
        return TRUE;
    }
    return CView::OnSetCursor(wnd, hitTest, message);
}

void CVIView::OnNcLButtonDblClk(UINT hitTest, CPoint point)
{
    // Not passed on when the zoom toggles, since the default answer to a caption double click is
    // to maximize or restore the window.
    if (hitTest == HTCAPTION && CanToggleZoom() && !IsZoomed()) {
        ToggleZoom();
        return;
    }
    CView::OnNcLButtonDblClk(hitTest, point);
}

// The window manager keeps caption double clicks to itself; a double click on the face where no
// control is stands in for it.
void CVIView::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Only a copy is unzoomed: OnLButtonDown does its own conversion, and ClientToScreen needs
    // client pixels.
    CPoint layoutPoint = point;
    UnzoomPoint(&layoutPoint);
    // over a control the second click of a double click is a press of its own
    if (m_hotspots.HitTest(layoutPoint.x, layoutPoint.y)) {
        OnLButtonDown(flags, point);
        return;
    }
    ClientToScreen(&point);
    OnNcLButtonDblClk(HTCAPTION, point);
}

int CVIView::OnCreate(LPCREATESTRUCT cs)
{
    // instrument faces are never mirrored
    ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    return CView::OnCreate(cs);
}

BOOL CVIView::PreCreateWindow(CREATESTRUCT& cs)
{
    // Windows sends double-click messages only to classes with CS_DBLCLKS, so a class named by the
    // caller needs it too for OnLButtonDblClk to run.
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    // Keeps the face's painting out of child windows, such as those PlaceInFrame positions.
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

LRESULT CVIView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == GetViUpdateMessage() || message == WM_COMMNOTIFY) {
        OnUpdateUI(wParam);
        ++m_updateMessages;
        return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
}

// -- the measurement step -----------------------------------------------------------------------

void CVIView::SetUpdateInterval(DWORD ms)
{
    // The interval counts from now, so the first timed step waits its full length. An interval of
    // 0 makes OnPollEvent return before any step.
    m_lastUpdate = win32::GetTickCount();
    m_updateInterval = ms;
}

void CVIView::SuspendUpdates(DWORD ms)
{
    // Stored before the length, because UpdatesSuspended reads the length first; a new length is
    // then not paired with an old start.
    m_suspendStart = win32::GetTickCount();
    m_suspendLength = ms;
}

bool CVIView::UpdatesSuspended()
{
    const DWORD length = m_suspendLength.load();
    if (!length) return false;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (win32::GetTickCount() - m_suspendStart.load() <= length) return true;
    m_suspendLength = 0;
    return false;
}

BOOL CVIView::OnPollEvent(CStreamIO* stream)
{
    if (UpdatesSuspended()) return FALSE;
    const DWORD interval = m_updateInterval.load();
    if (!interval) return TRUE;
    // Taken only after the suspension and interval checks, so changes made while updates are held
    // back are not consumed.
    const DWORD flags = m_params.TakeChangeFlags();
    const DWORD now = win32::GetTickCount();
    // A changed parameter brings a step at once but does not restart the interval; m_lastUpdate
    // moves only when the time has run out. With an interval of 100 that is at 101 ms.
    const BOOL timer = now - m_lastUpdate.load() > interval;
    if (timer) m_lastUpdate = now;
    if (!flags && !timer) return FALSE;
    return UpdateInstrument(stream, flags, timer);
}

// -- groups and frames --------------------------------------------------------------------------

std::vector<INT_PTR> CVIView::GroupOf(int id) const
{
    std::vector<INT_PTR> group;
    INT_PTR i = 0;
    const INT_PTR n = m_hotspots.GetSize();
    while (i < n && m_hotspots[i]->m_id != id) ++i;
    if (i == n) return group;
    group.push_back(i);
    // The group runs to the next kHotGroupStart or the end of the list; the first member's own
    // flag is not looked at. With starts at 0, 3 and 5 and the id at 3, the group is 3 and 4. An
    // unknown id gives an empty group.
    for (++i; i < n && !(m_hotspots[i]->m_flags & kHotGroupStart); ++i) group.push_back(i);
    return group;
}

void CVIView::HideHotspotGroup(int id)
{
    for (INT_PTR i : GroupOf(id)) m_hotspots[i]->m_flags &= ~DWORD(kHotVisible);
}

void CVIView::OffsetHotspotGroup(int id, int dx, int dy)
{
    for (INT_PTR i : GroupOf(id)) m_hotspots[i]->m_rect.OffsetRect(dx, dy);
}

CHotFrame* CVIView::FindFrame(int id) const { return static_cast<CHotFrame*>(m_hotspots.FindByType(kHotFrame, id)); }

void CVIView::PlaceInFrame(CWnd* child, int id)
{
    CHotFrame* frame = FindFrame(id);
    if (!frame || !child) return;
    CRect r;
    frame->GetInnerRect(&r);
    // MoveWindow takes client pixels, while the frame is kept in layout units.
    ZoomRect(&r);
    child->MoveWindow(&r);
}

void CVIView::ResizeFrame(CWnd* child, int id, int dx, int dy)
{
    CHotFrame* frame = FindFrame(id);
    if (!frame) return;
    // dx and dy are layout units. The frame grows first, because PlaceInFrame reads the new size
    // from it.
    frame->m_rect.right += dx;
    frame->m_rect.bottom += dy;
    PlaceInFrame(child, id);
}

void CVIView::SwitchFramePage(int id, int oldPage, int newPage)
{
    CHotFrame* container = FindFrame(id);
    if (!container) return;
    CRect inner;
    container->GetInnerRect(&inner);
    auto movePage = [&](int page, bool show) -> bool {
        // Page frames follow the container's id: for container 100, page 2 is frame 103.
        CHotFrame* pageFrame = FindFrame(id + 1 + page);
        if (!pageFrame) return false;
        CRect pageInner;
        pageFrame->GetInnerRect(&pageInner);
        // The page's frame is not moved itself and so marks where its members belong. With the
        // container's inner left at 10 and the page's at 410, showing moves the members by -400
        // and hiding by 400; the two cancel out only if a page is shown and hidden in turn.
        const int dx = show ? inner.left - pageInner.left : pageInner.left - inner.left;
        const int dy = show ? inner.top - pageInner.top : pageInner.top - inner.top;
        const INT_PTR n = m_hotspots.GetSize();
        for (INT_PTR i = m_hotspots.IndexOf(pageFrame) + 1; i < n && !(m_hotspots[i]->m_flags & kHotGroupStart); ++i) {
            CHotspot* h = m_hotspots[i];
            h->m_rect.OffsetRect(dx, dy);
            if (show) h->m_flags |= kHotVisible;
            else h->m_flags &= ~DWORD(kHotVisible);
        }
        return true;
    };
    // The old page goes back first; if its frame is not found, the new page is not shown either. A
    // negative oldPage skips this step.
    if (oldPage >= 0 && !movePage(oldPage, false)) return;
    movePage(newPage, true);
}
