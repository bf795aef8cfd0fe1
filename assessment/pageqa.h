#pragma once
// The quiz state of one course page for one script call: the quiz document, the results of the
// page's items (the score database) and the evaluation, restoring and results operations.
#include "assessment/itemqa.h"
#include "framework/xmldocument.h"
#include "platform/mfc/archive.h"

#include <functional>
#include <map>

// The score database: where the quiz came from and one result per evaluated item, by ident.
// Results are kept sorted by ident, so the stored form and the results XML are stable.
class CResultDbQA
{
public:
    CResultDbQA() = default;
    CResultDbQA(const CResultDbQA&) = delete;
    CResultDbQA& operator=(const CResultDbQA&) = delete;
    virtual ~CResultDbQA();

    void Serialize(CArchive& ar);

    CResultQA* FindResult(const CString& ident) const;
    // Takes ownership; a result of the same ident is deleted.
    void SetResult(CResultQA* result);
    void RemoveAllResults();

    CString m_sourcePath;
    std::map<CString, CResultQA*> m_results;  // owned
};

// How the engine reaches what lies behind a page's address. The course view sets it to its
// package resolver; by default file URLs and plain paths are read from the disk.
struct QuizPageSource
{
    // The page's source text as served, for its data islands; false when there is none.
    std::function<bool(const CString& url, CString& source)> readSource;
    // An address beside the page made a path that the XML document loads; empty refuses it.
    std::function<CString(const CString& url)> resolve;
};
void SetQuizPageSource(QuizPageSource source);
const QuizPageSource& GetQuizPageSource();

// The text of the n-th (from 0) "xml" element of an HTML page's source; false when the page has
// fewer. Comments are passed over.
bool FindDataIslandText(const CString& source, int n, CString& island);

class CPageQA : public CResultDbQA
{
public:
    CPageQA() = default;

    bool Evaluate(IHTMLDocument2* document, const char16_t* ident = nullptr);
    // ident must be given (CInvalidArgException otherwise).
    bool LoadAndEvaluate(IHTMLDocument2* document, const char16_t* ident, const char16_t* quizPath);
    bool ProcessForms(IHTMLDocument2* document);
    CString BuildScoreXml();

    void FindGlobalFeedback(const CString& ident, CString& text, CString& cls) const;
    // name begins with "#".
    CString GetGlobalFeedbackText(const CString& name) const;

    bool LoadQuizXml(IHTMLDocument2* document, const char16_t* ident);
    CItemQA* CreateItem(const CString& ident);
    bool EvaluateItem(IHTMLDocument2* document, const CString& ident);
    bool EvaluateForm(IHTMLDocument2* document, IHTMLElement* element);
    bool RestoreItem(IHTMLDocument2* document, const CString& ident);

    bool IsQuizLoaded() const { return m_loaded; }
    XmlDocument& GetQuizDocument() { return m_quiz; }
    // For a quiz document made elsewhere (the preview, tests).
    void SetQuizDocument(const XmlDocument& quiz);

private:
    bool LoadFile(const CString& address);
    XmlNode FindGlobalEntry(const CString& ident) const;

    // The items and shared feedback entries by ident, the first of each in document order;
    // made on first need, since one call looks up every item and entry of a page.
    void Index() const;

    XmlDocument m_quiz;
    bool m_loaded = false;
    mutable bool m_indexed = false;
    mutable std::map<CString, XmlNode> m_items;
    mutable std::map<CString, XmlNode> m_globals;
};
