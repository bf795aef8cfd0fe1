#pragma once
// Document templates: a document, its frame and its view by run-time class, and the template's
// string fields ("\n"-separated in the string resource of the template's id). The single-document
// form keeps one document and one frame and reuses them for new and opened files.
#include "platform/mfc/ui/frame.h"

#include <memory>
#include <vector>

class CDocTemplate : public CCmdTarget
{
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

    CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CDocTemplate() override = default;

    // False and an empty text when the field is missing.
    virtual BOOL GetDocString(CString& out, DocStringIndex index) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    // A frame with the template's menu and a view of the template's class bound to the document.
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
};

class CSingleDocTemplate : public CDocTemplate
{
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    // Null path: a new document. The one document is reused, its frame too.
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
    CDocument* GetDocument() const { return m_pOnlyDoc; }

protected:
    CDocument* m_pOnlyDoc = nullptr;
};

// The application's templates, in the order they were added.
class CDocManager
{
public:
    ~CDocManager();
    void AddDocTemplate(CDocTemplate* tmpl);  // owned from here on
    const std::vector<std::unique_ptr<CDocTemplate>>& Templates() const { return m_templates; }
    CDocument* OpenDocumentFile(LPCTSTR path);
    void OnFileNew();
    // The file dialog over every template's filter ("Name|*.ext"), then "All Files (*.*)"; over
    // parent when one is given, else over the main window.
    BOOL DoPromptFileName(CString& path, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl,
                          CWnd* parent = nullptr);

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

// The document template the application keeps (created on the first template).
CDocManager* AfxGetDocManager();
void AfxAddDocTemplate(CDocTemplate* tmpl);
// The templates and their documents go with the application that added them.
void AfxResetDocManager();
