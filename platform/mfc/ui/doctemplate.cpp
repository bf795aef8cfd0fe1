/*
 * Ties document, frame and view classes together and opens documents through them. A template
 * creates the document, then its frame, loads or initialises the content, and last updates the
 * view and shows the window. The single-document template keeps one document and reuses it with
 * its frame on later opens. A global manager, made when the first template is added, owns the
 * templates and sends open and new requests to the first of them.
 */
#include "platform/mfc/ui/doctemplate.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/commdlg.h"

#include <utility>

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(documentClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
    m_strDocStrings.LoadString(resourceId);
}

// Returns the field at a zero-based index of the newline-separated resource string. For
// "App\nDoc\nText" and index 1, the newline at 3 sets start to 4, the next is at 7, and the result
// is "Doc". A missing field and an empty one both return FALSE.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const
{
    out.Empty();
    int start = 0;
    for (int i = 0; i < index; ++i) {
        int nl = m_strDocStrings.Find(u'\n', start);
        if (nl < 0) return FALSE;
        start = nl + 1;
    }
    int end = m_strDocStrings.Find(u'\n', start);
    out = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !out.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass) return nullptr;
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    if (doc) doc->m_pDocTemplate = this;
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*)
{
    if (!m_pFrameClass) return nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!frame) return nullptr;
    // Document and view class are filled in before LoadFrame, the call that creates the window.
    frame->m_pCreateDocument = doc;
    frame->m_pNewViewClass = m_pViewClass;
    if (!frame->LoadFrame(m_nIDResource)) return nullptr;  // a failed frame deletes itself
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    if (!frame) return;
    CView* view = frame->GetActiveView();
    // Runs before the window is shown, so the view is set up by its first paint.
    if (view) view->OnInitialUpdate();
    if (makeVisible) {
        CWinApp* app = AfxGetApp();
        // The main window honours the show state the application was started with; other frames
        // open normally.
        frame->ShowWindow(app && app->m_pMainWnd == frame ? app->m_nCmdShow : SW_SHOWNORMAL);
        frame->UpdateWindow();
    }
    if (doc) frame->OnUpdateFrameTitle(TRUE);
}

CSingleDocTemplate::~CSingleDocTemplate() { delete m_pOnlyDoc; }

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CDocument* doc = m_pOnlyDoc;
    bool created = false;
    if (!doc) {
        doc = CreateNewDocument();
        if (!doc) return nullptr;
        created = true;
    } else if (!doc->SaveModified()) {
        // The current document could not be given up, so it stays open and unchanged.
        return nullptr;
    }
    CFrameWnd* frame = nullptr;
    if (created) {
        frame = CreateNewFrame(doc, nullptr);
        if (!frame) {
            // Not yet stored in m_pOnlyDoc, so nothing else would free it.
            delete doc;
            return nullptr;
        }
        // Stored before loading: if the load fails, the next call finds this document and takes
        // the reuse path.
        m_pOnlyDoc = doc;
        if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    } else if (!doc->GetViews().empty()) {
        // A document without views leaves frame null, which InitialUpdateFrame accepts by doing
        // nothing.
        frame = doc->GetViews().front()->GetParentFrame();
    }
    BOOL ok = path ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) return nullptr;  // the failure has been reported; the one document stays
    if (path) doc->SetPathName(path);
    else {
        CString name;
        if (!GetDocString(name, docName)) name = u"Untitled";
        doc->SetTitle(name);
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

CDocManager::~CDocManager() = default;

void CDocManager::AddDocTemplate(CDocTemplate* tmpl)
{
    // The list takes ownership, so a template must come from new and be added once.
    if (tmpl) m_templates.emplace_back(tmpl);
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR path)
{
    if (m_templates.empty()) return nullptr;
    CDocument* doc = m_templates.front()->OpenDocumentFile(path);
    if (doc && path)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
    return doc;
}

void CDocManager::OnFileNew()
{
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

// Builds "name|*ext|" for each template that has both strings, so ".txt" gives the pattern
// "*.txt", and closes the list with "||". The path is the initial name on entry and changes only
// on IDOK.
BOOL CDocManager::DoPromptFileName(CString& path, UINT titleId, DWORD flags, BOOL open, CDocTemplate* only, CWnd* parent)
{
    CString filter;
    for (auto& t : m_templates) {
        if (only && t.get() != only) continue;
        CString name, ext;
        if (t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt))
            filter += name + CString(u"|*") + ext + CString(u"|");
    }
    filter += u"All Files (*.*)|*.*||";
    CFileDialog dlg(open, nullptr, path, flags, filter, parent);
    CString title;
    // The dialog keeps only a pointer into title, which therefore has to outlive DoModal.
    if (titleId && title.LoadString(titleId)) dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return FALSE;
    path = dlg.GetPathName();
    return TRUE;
}

namespace {
// A plain pointer, never destroyed itself: the static application object that empties it at the
// process end is destroyed after any static made later, a holder object here among them.
CDocManager* g_docManager = nullptr;
}  // namespace

CDocManager* AfxGetDocManager() { return g_docManager; }

// The global is emptied before the delete, so code running in the destructors sees no manager, and
// a second call does nothing.
void AfxResetDocManager() { delete std::exchange(g_docManager, nullptr); }

void AfxAddDocTemplate(CDocTemplate* tmpl)
{
    if (!g_docManager) g_docManager = new CDocManager;
    g_docManager->AddDocTemplate(tmpl);
}

