// Frame windows, views and documents: command routing and idle updates of menus.
#include "platform/mfc/ui/frame.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/oledoc.h"
#include "platform/mfc/ui/qt/core.h"

using namespace mfcui;

// the window classes' own records stand on CObject: the window layer keeps no records of its own
IMPLEMENT_DYNAMIC(CFrameWnd, CObject)
IMPLEMENT_DYNAMIC(CDocument, CObject)
IMPLEMENT_DYNAMIC(CView, CObject)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd()
{
    // The frame owns its accelerator table, whether LoadFrame loaded it or it was assigned later,
    // so a table stored here must not be destroyed elsewhere.
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name given by the caller is kept. Only a missing one is replaced by a class that
    // reports double clicks; the +1 is how Windows tells a system colour index from a real brush
    // handle.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1)));
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId,
                       DWORD exStyle)
{
    HMENU menu = nullptr;
    // A menu id that cannot be loaded fails the call before any window exists, whereas LoadFrame
    // carries on without a menu.
    if (menuId) {
        menu = ::LoadMenu(nullptr, menuId);
        if (!menu) return FALSE;
    }
    m_hMenuDefault = menu;
    // The all-zero default rectangle means that Windows chooses place and size. Any other is
    // turned from edges into a size: 10, 20, 310, 220 becomes 300 by 200 at (10, 20).
    bool useDefault = rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
    return CreateEx(exStyle, className, title, style & ~FWS_ADDTOTITLE, useDefault ? CW_USEDEFAULT : rect.left, useDefault ? CW_USEDEFAULT : rect.top,
                    useDefault ? CW_USEDEFAULT : rect.right - rect.left, useDefault ? CW_USEDEFAULT : rect.bottom - rect.top,
                    parent ? parent->m_hWnd : nullptr, menu, nullptr);
}

// Passes a creation context through CreateEx so that OnCreate can build the client area while the
// window is being made. m_pNewViewClass and m_pCreateDocument must therefore be set before this
// call.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent)
{
    CString title;
    title.LoadString(id);
    // Only the first field of the string resource is the title: "Notes\nText" gives "Notes".
    int nl = title.Find(u'\n');
    if (nl >= 0) title = title.Left(nl);
    m_nIDHelp = id;
    HMENU menu = ::LoadMenu(nullptr, id);
    m_hMenuDefault = menu;
    // The context lives on this stack frame, so creation handlers may read it but must not keep
    // its address.
    CCreateContext context;
    context.m_pNewViewClass = m_pNewViewClass;
    context.m_pCurrentDoc = m_pCreateDocument;
    context.m_pCurrentFrame = this;
    if (!m_hAccelTable) m_hAccelTable = ::LoadAccelerators(nullptr, id);
    if (!CreateEx(0, nullptr, title, style & ~FWS_ADDTOTITLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, menu, &context))
        return FALSE;
    // a frame whose creation handler did not run the base one makes its client area now
    if (!m_bClientCreated) {
        m_bClientCreated = true;
        if (!OnCreateClient(nullptr, &context)) {
            // Destroying the window ends in PostNcDestroy, which deletes the frame, so no member
            // may be touched after this.
            DestroyWindow();
            return FALSE;
        }
        RecalcLayout();
    }
    return TRUE;
}

// Returning -1 makes Windows abandon the window, and CreateEx then fails. The flag is shared with
// LoadFrame, so the client area is built once whichever of the two gets there first.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (m_bClientCreated) return 0;
    m_bClientCreated = true;
    // Create passes no context, so a frame made that way gets no view from OnCreateClient.
    auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    if (!OnCreateClient(cs, context)) return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    // Having nothing to create counts as success; FALSE is kept for a view that was wanted and
    // could not be made.
    if (!context || !context->m_pNewViewClass || GetActiveView()) return TRUE;
    CView* view = CreateView(context->m_pNewViewClass, context->m_pCurrentDoc);
    if (!view) return FALSE;
    SetActiveView(view);
    return TRUE;
}

CWnd* AfxCreatePaneWindow(CCreateContext* context, CWnd* parent, DWORD style, const RECT& rect, UINT id)
{
    if (!context || !context->m_pNewViewClass || !parent) return nullptr;
    CObject* made = context->m_pNewViewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(made);
    if (!wnd) {
        // The class made an object that is not a window, or none at all; deleting null does
        // nothing.
        delete made;
        return nullptr;
    }
    auto* view = dynamic_cast<CView*>(wnd);
    // The view is bound before its window exists, so its creation handlers can already reach the
    // document.
    if (view && context->m_pCurrentDoc) view->SetDocument(context->m_pCurrentDoc);
    if (!wnd->Create(nullptr, u"", style, rect, parent, id, context)) {
        // views delete themselves with their window; a window that never existed is ours
        if (!view) delete wnd;
        return nullptr;
    }
    return wnd;
}

CView* CFrameWnd::CreateView(CRuntimeClass* viewClass, CDocument* doc, UINT id)
{
    auto* view = viewClass ? dynamic_cast<CView*>(viewClass->CreateObject()) : nullptr;
    if (!view) return nullptr;
    if (doc) view->SetDocument(doc);
    // The empty rectangle is temporary: RecalcLayout sizes the pane, which it finds by the id
    // AFX_IDW_PANE_FIRST. A view made with another id is not found by that lookup.
    if (!view->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id)) return nullptr;
    return view;
}

// Frames must be allocated with new, since the end of their window deletes them.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* old = m_pViewActive;
    if (old == view) return;
    // The member changes before the notifications, so both views already see the new active view.
    // The old view is told first, then the new one.
    m_pViewActive = view;
    if (notify) {
        if (old) old->OnActivateView(FALSE, view, old);
        if (view) view->OnActivateView(TRUE, view, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::RecalcLayout(BOOL)
{
    // the pane (a view, or a splitter) fills the client area
    CRect r;
    GetClientRect(&r);
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) ::MoveWindow(pane, 0, 0, r.Width(), r.Height(), TRUE);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info)
{
    // the active view (and through it its document), then the frame, then the application
    if (CView* v = m_pViewActive)
        if (v->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    if (CWinApp* app = AfxGetApp())
        if (app->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    return FALSE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (CWnd::PreTranslateMessage(msg)) return TRUE;
    // Only keyboard messages can match an accelerator. Translating against this frame's window
    // sends the resulting command into its own routing.
    if (m_hAccelTable && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSCHAR)
        return ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg);
    return FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu)
{
    // The system menu's items belong to Windows and are left alone.
    if (sysMenu || !popup) return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0) continue;  // separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // a sub-menu: updated when it opens
            continue;
        }
        state.m_pSubMenu = nullptr;
        // With automatic enabling on, an item without a handler is greyed. Ids from 0xF000 up
        // still reach their update handlers but are not greyed for lacking one.
        state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        // a handler may have removed or added items
        state.m_nIndexMax = popup->GetMenuItemCount();
    }
    SyncBars(popup->m_hMenu);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // the menu bar's own items (commands directly on the bar) follow their update handlers
    HMENU bar = ::GetMenu(m_hWnd);
    if (!bar) return 0;
    CMenu* menu = CMenu::FromHandle(bar);
    CCmdUI state;
    state.m_pMenu = menu;
    state.m_nIndexMax = menu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = menu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        // Separators and sub-menus carry no command of their own; the items inside a sub-menu are
        // updated by OnInitMenuPopup when it opens.
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
        state.DoUpdate(this, m_bAutoMenuEnable);
    }
    return 0;
}

void CFrameWnd::OnSize(UINT type, int, int)
{
    // A minimized frame has no useful client area, so the panes keep their last size until it is
    // restored.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::OnSetFocus(CWnd*)
{
    // Focus given to the frame is handed on, so that typing reaches the active view.
    if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
}

// ---- documents and views ---------------------------------------------------------------------

CDocument::~CDocument()
{
    for (CView* v : m_views) v->SetDocument(nullptr);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // With no path the document belongs to no file yet. The title is left for the caller to set.
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Any CException, from opening the file to the last read, is reported and leaves the document
// empty rather than half loaded. The path name is not stored here, so the caller has to do it.
BOOL CDocument::OnOpenDocument(LPCTSTR path)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        DeleteContents();
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        e.ReportError();
        DeleteContents();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path)
{
    try {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // Closing writes out what the archive still buffers. It happens inside the try so that a
        // late write error is caught and the modified flag stays as it was.
        ar.Close();
    } catch (const CException& e) {
        e.ReportError();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::AddView(CView* view)
{
    // SetDocument may run again with the same document, so a view is listed only once and gets
    // each update once.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) { m_views.remove(view); }

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // A null sender updates every view. OnUpdate must not remove its own view from the document,
    // because the list is being walked.
    for (CView* v : m_views)
        if (v != sender) v->OnUpdate(sender, hint, hintObject);
}

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView()
{
    if (m_pDocument) m_pDocument->RemoveView(this);
    // The frame must not keep a pointer to a dead view. FALSE suppresses OnActivateView, which
    // would otherwise be called on an object being destroyed.
    if (CFrameWnd* f = GetParentFrame())
        if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
}

void CView::SetDocument(CDocument* doc)
{
    // Leaving the old document first keeps a view in one document's list at a time. Null just
    // detaches it.
    if (m_pDocument && m_pDocument != doc) m_pDocument->RemoveView(this);
    m_pDocument = doc;
    if (doc) doc->AddView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    return TRUE;
}

void CView::PostNcDestroy()
{
    // A view that is not on the heap must clear m_bSelfDelete before its window goes.
    if (m_bSelfDelete) delete this;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    // The document is asked only after the view's own handlers have declined, which is how
    // CFrameWnd's routing reaches it.
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, info);
}

void CView::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CDC* obj = AfxDCFromHandle(dc);
    // OnPrepareDC runs first so that a derived view can set mapping or scrolling before OnDraw
    // uses the context.
    if (obj) OnPrepareDC(obj);
    OnDraw(obj);
    ::EndPaint(m_hWnd, &ps);
}
