#pragma once
// Frame windows, views and documents as far as the command routing needs them: a command goes to
// the active view, its document, the frame and the application, in that order; menus and bars ask
// the same chain for their update handlers.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/menu.h"

#include <list>

class CView;
class CDocument;
class CDocTemplate;
struct CRuntimeClass;

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr DWORD FWS_ADDTOTITLE = 0x8000;

// What a frame or a splitter needs to make a view: its class and the document it shows.
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};
// Makes a window of the context's class as a child (a view is bound to the context's document
// first); null when the class makes no window or the window cannot be created.
CWnd* AfxCreatePaneWindow(CCreateContext* context, CWnd* parent, DWORD style, const RECT& rect, UINT id);

class CFrameWnd : public CWnd
{
    DECLARE_DYNAMIC(CFrameWnd)

public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = RECT{},
                CWnd* parent = nullptr, UINT menuId = 0, DWORD exStyle = 0);
    // Menu, accelerators and title from the resources with that id.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr);

    CView* GetActiveView() const { return m_pViewActive; }
    virtual void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual void RecalcLayout(BOOL notify = TRUE);
    virtual void OnUpdateFrameTitle(BOOL addToTitle) {}
    void SetMessageText(LPCTSTR text) { m_strMessage = text; }
    CString m_strMessage;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    // Set by a document template: the view made with the frame, and its document.
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCreateDocument = nullptr;
    virtual CView* CreateView(CRuntimeClass* viewClass, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST);
    // The client area's windows, made while the frame is created: the base makes the view of the
    // context's class as the first pane. Derived frames put a splitter there instead.
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    int OnCreate(LPCREATESTRUCT cs);

    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;
    BOOL m_bAutoMenuEnable = TRUE;

    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnSetFocus(CWnd* old);

protected:
    CView* m_pViewActive = nullptr;
    bool m_bClientCreated = false;
    DECLARE_MESSAGE_MAP()
};

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument() = default;
    ~CDocument() override;

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::list<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    CDocTemplate* m_pDocTemplate = nullptr;
    // New: the contents are emptied. Open: the file is read through an archive into Serialize;
    // a failure reports it and gives false.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR path);
    virtual BOOL OnSaveDocument(LPCTSTR path);
    virtual void DeleteContents() {}
    // True when the document may be replaced (the base asks nothing).
    virtual BOOL SaveModified() { return TRUE; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetTitle(LPCTSTR title) { m_strTitle = title; }
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetPathName(LPCTSTR path, BOOL = TRUE) { m_strPathName = path; }
    const CString& GetPathName() const { return m_strPathName; }

protected:
    std::list<CView*> m_views;
    BOOL m_bModified = FALSE;
    CString m_strTitle, m_strPathName;
};

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)

public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* doc);  // adds the view to the document
    virtual void OnDraw(CDC* dc) {}
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) { Invalidate(TRUE); }
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {}
    virtual void OnPrepareDC(CDC* dc) {}
    CFrameWnd* GetParentFrame() const { return CWnd::GetParentFrame(); }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    void OnPaint();
    int OnMouseActivate(CWnd*, UINT, UINT) { return 0; }

protected:
    CDocument* m_pDocument = nullptr;
    bool m_bSelfDelete = true;  // views made by the framework delete themselves with their window
    DECLARE_MESSAGE_MAP()
};
