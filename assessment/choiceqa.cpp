/*
 * Keeps the answers of a choice item and turns them into what the program needs: XML, page markup,
 * texts for translation, a filled-in solution and default conditions. Answer i of m_answers is
 * number i + 1 in the conditions, the number CHECK takes, and record i of a result, so the order
 * of the list is part of the data.
 */
#include "assessment/choiceqa.h"

IMPLEMENT_DYNAMIC(CChoiceQA, CItemQA)
IMPLEMENT_DYNAMIC(CSingleChoiceQA, CChoiceQA)
IMPLEMENT_DYNAMIC(CMultiChoiceQA, CChoiceQA)

CChoiceQA::~CChoiceQA()
{
    for (CItemChoiceQA* a : m_answers) delete a;
}

// Appends to m_answers without emptying it, so it expects an item not yet loaded. A missing "sel"
// reads as 0, a wrong answer.
void CChoiceQA::ReadAnswers(const XmlNode& parent)
{
    XmlNodeList answers = parent.SelectNodes(u"answer");
    for (long i = 0; i < answers.GetLength(); ++i) {
        XmlNode a = answers.GetItem(i);
        auto* answer = new CItemChoiceQA;
        answer->m_correct = a.QueryElement().GetAttributeInt(u"sel", 0) != 0;
        answer->m_text = a.GetText();
        m_answers.push_back(answer);
    }
}

void CChoiceQA::LoadWizardXml(const XmlNode& node)
{
    CItemQA::LoadWizardXml(node);
    if (!node.IsNull()) ReadAnswers(node);
}

void CChoiceQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) {
        ReadAnswers(item);
        return;
    }
    // The old elements go first; storing into the same node twice would otherwise leave each
    // answer there twice.
    item.RemoveNodes(u"answer");
    for (const CItemChoiceQA* a : m_answers) {
        XmlNode answer = item.AppendChild(item.GetOwnerDocument().CreateElement(u"answer").AsNode());
        answer.SetAttribute(u"sel", a->m_correct ? u"1" : u"0");
        answer.SetText(a->m_text);
    }
}

void CChoiceQA::WriteMarkup(CString& output)
{
    CItemQA::WriteMarkup(output);
    const char16_t* command = m_type == 2 ? u"@qaCheck " : u"@qaRadio ";
    for (const CItemChoiceQA* a : m_answers) output += command + a->m_text + u"\r\n";
}

void CChoiceQA::CollectTexts(CStringArray& texts)
{
    CItemQA::CollectTexts(texts);
    for (const CItemChoiceQA* a : m_answers) AddUnique(texts, a->m_text);
}

bool CChoiceQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    const bool hint = CItemQA::TranslateTexts(source, target);
    for (CItemChoiceQA* a : m_answers) Translate(a->m_text, source, target);
    return hint;
}

bool CChoiceQA::FillSolution(CResultQA& result)
{
    // Returns false with result untouched unless m_wizGen is set and there is one record per
    // answer.
    if (!m_wizGen || result.GetRecordCount() != static_cast<int>(m_answers.size())) return false;
    for (size_t i = 0; i < m_answers.size(); ++i) result.m_records[i]->SetChecked(m_answers[i]->m_correct);
    return true;
}

bool CSingleChoiceQA::CreateDefaultConditions()
{
    ClearConditions();
    const UINT score = static_cast<UINT>(m_score);
    // k is the number of the first correct answer, counted from 1, and 0 while none is found.
    // Without one, leaving the item unanswered earns the score. For wrong, right, wrong the list
    // is UNANSWERED with 0, CHECK(2) with the score and OTHER with 0.
    size_t k = 0;
    for (size_t i = 0; i < m_answers.size() && !k; ++i)
        if (m_answers[i]->m_correct) k = i + 1;
    if (!k) {
        m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb500", score, false));
    } else {
        m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb001", 0, false));
        m_conditions.push_back(new CRespRec(CString::Formatted(u"CHECK(%d)", static_cast<int>(k)), u"#qafb500", score, false));
    }
    m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    return true;
}

bool CMultiChoiceQA::CreateDefaultConditions()
{
    ClearConditions();
    const UINT score = static_cast<UINT>(m_score);
    // With answers 1 and 3 correct and 2 wrong, exact becomes "CHECK(1) & ~CHECK(2) & CHECK(3)",
    // right "CHECK(1) | CHECK(3)" and wrong "CHECK(2)".
    CString exact, right, wrong;
    for (size_t i = 0; i < m_answers.size(); ++i) {
        const CString check = CString::Formatted(u"CHECK(%d)", static_cast<int>(i + 1));
        if (!exact.IsEmpty()) exact += u" & ";
        exact += (m_answers[i]->m_correct ? CString() : CString(u"~")) + check;
        CString& list = m_answers[i]->m_correct ? right : wrong;
        if (!list.IsEmpty()) list += u" | ";
        list += check;
    }
    if (right.IsEmpty()) {
        m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb500", score, false));
        m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
        return true;
    }
    m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb001", 0, false));
    m_conditions.push_back(new CRespRec(exact, u"#qafb500", score, false));
    // The brackets are needed because "&" binds tighter than "|". An empty list of wrong answers
    // is left out, as "()" is not a valid expression.
    CString some = u"(" + right + u")";
    if (!wrong.IsEmpty()) some += u"& ~(" + wrong + u")";
    m_conditions.push_back(new CRespRec(some, u"#qafb200", 0, false));
    if (!wrong.IsEmpty()) m_conditions.push_back(new CRespRec(u"(" + right + u") & (" + wrong + u")", u"#qafb210", 0, false));
    m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    return true;
}
