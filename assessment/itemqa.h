#pragma once
// The base of the quiz items. An item is made from one "item" element of the quiz XML, reads
// the learner's answers from its form on the page, evaluates them against its conditions and
// shows the feedback. Items live for one operation of the quiz page.
#include "assessment/resultqa.h"
#include "framework/xmlarchive.h"
#include "platform/mshtml/dom_port.h"

#include <vector>

class CPageQA;

struct CRespRec
{
    CRespRec() = default;
    CRespRec(const CString& eval, const CString& ref, UINT score, bool cont)
        : m_eval(eval), m_ref(ref), m_score(score), m_continue(cont) {}
    CString m_eval;
    CString m_ref;
    UINT m_score = 0;
    bool m_continue = false;
};

struct CFeedback
{
    CString m_ident;
    CString m_text;
    CString m_class;
};

class CItemQA : public CObject
{
    DECLARE_DYNAMIC(CItemQA)
public:
    ~CItemQA() override;

    virtual void LoadWizardXml(const XmlNode& node);
    virtual void ExchangeXml(XmlArchive& ar);
    virtual bool SaveXml(const XmlNode& parent);
    virtual void WriteMarkup(CString& output);
    virtual bool RestoreAnswers(IHTMLDocument2* document, CResultQA& result);
    virtual bool ReadAnswersFromForm(IHTMLDocument2* document, CResultQA& result);
    virtual int EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result);
    virtual void CollectTexts(CStringArray& texts);
    virtual bool TranslateTexts(const CStringArray& source, const CStringArray& target);
    virtual bool CreateDefaultConditions();
    virtual bool FillSolution(CResultQA& result);

    CComPtr<IHTMLFormElement> GetForm(IHTMLDocument2* document) const;
    const CFeedback* FindFeedback(const CString& ident) const;

    CString m_title;
    CString m_ident;
    UINT m_duration = 60;
    int m_score = 1;
    bool m_wizGen = false;
    int m_type = 0;
    int m_version = 1;
    CString m_text;
    CString m_hint;
    std::vector<CRespRec*> m_conditions;  // owned
    std::vector<CFeedback*> m_feedback;   // owned

protected:
    CItemQA() = default;
    void ClearConditions();
    // Adds s when no equal entry is there yet.
    static void AddUnique(CStringArray& texts, const CString& s);
    // s becomes target[i] when it equals source[i]; whether it was replaced.
    static bool Translate(CString& s, const CStringArray& source, const CStringArray& target);
};

// A new item of that type number, or null for a number no item type has.
CItemQA* CreateItemQA(int type);

// Replaces every "#name" of the expression by the shared feedback text of that name; "##"
// stays as it is, and inserted text is not scanned again.
CString ExpandMacros(CPageQA& page, const CString& expression);
