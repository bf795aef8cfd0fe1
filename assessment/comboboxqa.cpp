/*
 * Handles items in which an option is picked for each statement, from XML to markup, solution and
 * default conditions. m_statements and m_correct run in parallel, and statement i is record i of a
 * result and number i + 1 in the conditions. The options are shared by all statements.
 */
#include "assessment/comboboxqa.h"

IMPLEMENT_DYNAMIC(CComboBoxQA, CItemQA)

void CComboBoxQA::ReadData(const XmlNode& parent)
{
    m_evalMode = parent.GetAttributeInt(u"eval", 0);
    XmlNodeList left = parent.SelectNodes(u"left");
    for (long i = 0; i < left.GetLength(); ++i) {
        XmlNode l = left.GetItem(i);
        m_statements.push_back(l.GetText());
        // A statement without "sel" still gets an entry, 0, so both lists grow together.
        m_correct.push_back(l.GetAttributeInt(u"sel", 0));
    }
    XmlNodeList right = parent.SelectNodes(u"right");
    for (long i = 0; i < right.GetLength(); ++i) m_options.push_back(right.GetItem(i).GetText());
}

void CComboBoxQA::LoadWizardXml(const XmlNode& node)
{
    CItemQA::LoadWizardXml(node);
    if (!node.IsNull()) ReadData(node);
}

void CComboBoxQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) {
        ReadData(item);
        return;
    }
    item.RemoveNodes(u"left");
    item.RemoveNodes(u"right");
    item.SetAttributeInt(u"eval", m_evalMode);
    XmlDocument doc = item.GetOwnerDocument();
    for (size_t i = 0; i < m_statements.size(); ++i) {
        XmlNode l = item.AppendChild(doc.CreateElement(u"left").AsNode());
        // m_correct is public and may be shorter than the statements; a missing index counts as 0
        // here, in FillSolution and in the conditions.
        l.SetAttributeInt(u"sel", i < m_correct.size() ? m_correct[i] : 0);
        l.SetText(m_statements[i]);
    }
    for (const CString& o : m_options) item.AppendChild(doc.CreateElement(u"right").AsNode()).SetText(o);
}

void CComboBoxQA::WriteMarkup(CString& output)
{
    // Writes the whole form itself instead of calling the base class. Each statement is followed
    // by the full list of options: two statements with three options give two @qasel lines and six
    // @qaselopt lines.
    output += u"\r\n@qaselform " + m_ident + u" |\r\n" + m_text + u" |\r\n" + m_hint + u"\r\n";
    for (const CString& s : m_statements) {
        output += u"@qasel " + s + u"\r\n";
        for (const CString& o : m_options) output += u"@qaselopt " + o + u"\r\n";
    }
}

void CComboBoxQA::CollectTexts(CStringArray& texts)
{
    CItemQA::CollectTexts(texts);
    for (const CString& s : m_statements) AddUnique(texts, s);
    for (const CString& o : m_options) AddUnique(texts, o);
}

bool CComboBoxQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    const bool hint = CItemQA::TranslateTexts(source, target);
    for (CString& s : m_statements) Translate(s, source, target);
    for (CString& o : m_options) Translate(o, source, target);
    return hint;
}

bool CComboBoxQA::FillSolution(CResultQA& result)
{
    if (!m_wizGen || result.GetRecordCount() != static_cast<int>(m_statements.size())) return false;
    for (size_t i = 0; i < m_statements.size(); ++i) result.m_records[i]->SetIndex(i < m_correct.size() ? m_correct[i] : 0);
    return true;
}

bool CComboBoxQA::CreateDefaultConditions()
{
    ClearConditions();
    const UINT score = static_cast<UINT>(m_score);
    const size_t n = m_statements.size();
    auto sel = [this](size_t i) {
        return CString::Formatted(u"SEL(%d, %d)", static_cast<int>(i + 1), i < m_correct.size() ? m_correct[i] : 0);
    };
    m_conditions.push_back(new CRespRec(u"UNANSWERED", n < 2 ? u"#qafb010" : u"#qafb011", 0, false));
    if (n > 1) m_conditions.push_back(new CRespRec(u"INCOMPLETE", u"#qafb011", 0, false));
    // For two statements with correct indices 2 and 1, exact is "SEL(1, 2) & SEL(2, 1)" and some
    // is "SEL(1, 2) | SEL(2, 1)". In mode 1 "~SEL(1, 2)" and "~SEL(2, 1)" take the place of some.
    CString exact, some;
    for (size_t i = 0; i < n; ++i) {
        if (i) {
            exact += u" & ";
            some += u" | ";
        }
        exact += sel(i);
        some += sel(i);
    }
    m_conditions.push_back(new CRespRec(exact, u"#qafb500", score, false));
    if (n > 1) {
        if (m_evalMode == 1) {
            for (size_t i = 0; i < n; ++i) m_conditions.push_back(new CRespRec(u"~" + sel(i), u"#qafb310", 0, true));
        } else {
            m_conditions.push_back(new CRespRec(some, u"#qafb210", 0, false));
        }
    }
    // In mode 1 with several statements, a response that misses exact has at least one statement
    // wrong, so a negated SEL already covers it.
    if (m_evalMode != 1) m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    return true;
}
