/*
 * Handles items whose text has numbered placeholders such as {1}, each standing for a gap to fill
 * in. A gap's place in m_gaps, counted from 1, is its number both in the placeholder and in the
 * conditions, so reordering the list changes what those numbers refer to. GetCondition turns one
 * gap into an expression, CreateDefaultConditions joins these into the item's conditions, and
 * WriteMarkup swaps the placeholders for tags. How a gap's text is read depends on m_kind: an
 * expected answer, an expression, or options followed by a number.
 */
#include "assessment/gaptextqa.h"

#include "framework/lineparser.h"

IMPLEMENT_DYNAMIC(CGapTextQA, CItemQA)

namespace {

// Options split at ";": a backslash must not hide a separator here, so no line parser.
std::vector<CString> SplitOptions(const CString& text)
{
    // There is one part more than there are separators, so the result is never empty: "a;b;" gives
    // "a", "b" and an empty part, and an empty text gives one empty part.
    std::vector<CString> parts;
    const std::u16string& s = text.str();
    size_t from = 0, at;
    while ((at = s.find(u';', from)) != std::u16string::npos) {
        parts.emplace_back(s.substr(from, at - from));
        from = at + 1;
    }
    parts.emplace_back(s.substr(from));
    return parts;
}

}  // namespace

CString CItemGapTextQA::GetCondition(int n, bool negate) const
{
    // This comes before the negation, so a gap without text gives an empty string and not a lone
    // "~".
    if (m_text.IsEmpty()) return {};
    CString c;
    switch (m_kind) {
    case 0:
    case 1: {
        // a quote in the expected text is doubled, as string literals are read
        CString quoted = m_text;
        // For gap 2 of kind 0, the text say "hi" ends up as CMP(2, "say ""hi""").
        quoted.Replace(u"\"", u"\"\"");
        c = CString::Formatted(m_kind == 0 ? u"CMP(%d, \"" : u"CMPI(%d, \"", n) + quoted + u"\")";
        break;
    }
    // The parentheses keep the expression one operand when "~" is put in front or " & " joins it
    // to others: a | b negated becomes ~(a | b).
    case 2:
    case 3: c = u"(" + m_text + u")"; break;
    case 4: {
        // The last part is a number and not an option: "red;green;2" in gap 1 gives SEL(1, 2).
        CLineParser last(SplitOptions(m_text).back(), u'\x01');
        c = CString::Formatted(u"SEL(%d, %d)", n, last.GetInt(0, 0));
        break;
    }
    default: return {};
    }
    return negate ? u"~" + c : c;
}

CGapTextQA::~CGapTextQA()
{
    // The item owns its gaps through plain pointers, so a gap taken out of the list elsewhere must
    // be deleted there.
    for (CItemGapTextQA* g : m_gaps) delete g;
}

void CGapTextQA::LoadWizardXml(const XmlNode& node)
{
    CItemQA::LoadWizardXml(node);
    if (node.IsNull()) return;
    XmlNode answer = node.SelectSingleNode(u"answer");
    if (!answer.IsNull()) m_gapText = answer.GetText();
}

void CGapTextQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) {
        m_gapText = item.SelectSingleNode(u"answer").GetText();
        XmlNode wizard = item.SelectSingleNode(u"wizard");
        // An item without this element keeps the evaluation mode and gaps it already has.
        if (wizard.IsNull()) return;
        m_evalMode = static_cast<UINT>(wizard.GetAttributeInt(u"type", 0));
        XmlNodeList gaps = wizard.SelectNodes(u"gap");
        for (long i = 0; i < gaps.GetLength(); ++i) {
            XmlNode g = gaps.GetItem(i);
            auto* gap = new CItemGapTextQA;
            gap->m_ident = g.GetAttributeInt(u"ident", 0);
            gap->m_kind = g.GetAttributeInt(u"type", 0);
            gap->m_width = g.GetAttributeInt(u"width", 0);
            gap->m_text = g.GetText();
            m_gaps.push_back(gap);
        }
        return;
    }
    XmlDocument doc = item.GetOwnerDocument();
    // the text's element is there even for an empty text
    XmlNode answer = item.SelectSingleNode(u"answer");
    if (answer.IsNull()) answer = item.AppendChild(doc.CreateElement(u"answer").AsNode());
    answer.SetText(m_gapText);
    // The gaps are written as new elements, so the old ones must go first or a second save would
    // list them twice. It also leaves an item without gaps with no wizard element.
    item.RemoveNodes(u"wizard");
    if (m_gaps.empty()) return;
    XmlNode wizard = item.AppendChild(doc.CreateElement(u"wizard").AsNode());
    wizard.SetAttribute(u"type", CString::Formatted(u"%u", m_evalMode));
    for (const CItemGapTextQA* gap : m_gaps) {
        XmlNode g = wizard.AppendChild(doc.CreateElement(u"gap").AsNode());
        g.SetAttributeInt(u"ident", gap->m_ident);
        g.SetAttributeInt(u"type", gap->m_kind);
        g.SetAttributeInt(u"width", gap->m_width);
        g.SetText(gap->m_text);
    }
}

void CGapTextQA::WriteMarkup(CString& output)
{
    output += u"\r\n@qagapform " + m_ident + u" |\r\n" + m_text + u" |\r\n" + m_hint + u" |\r\n";
    CString body = m_gapText;
    for (size_t i = 0; i < m_gaps.size(); ++i) {
        const CItemGapTextQA& gap = *m_gaps[i];
        const int n = static_cast<int>(i + 1);
        CString tag;
        if (gap.m_kind == 4) {
            CString escaped = gap.m_text;
            // Colons are escaped before the options are joined with "::", so one inside an option
            // is not taken for a separator: "a:b;c;1" gives a\:b::c in the tag.
            escaped.Replace(u":", u"\\:");
            std::vector<CString> parts = SplitOptions(escaped);
            tag = u"<qaGapSel ";
            // Stops before the last part, the number GetCondition reads, which would otherwise
            // show up among the options.
            for (size_t p = 0; p + 1 < parts.size(); ++p) {
                if (p) tag += u"::";
                tag += parts[p];
            }
            tag += u">";
        } else {
            tag = CString::Formatted(u"<qatext %d::%d>", n, gap.m_width);
        }
        body.Replace(CString::Formatted(u"{%d}", n).GetString(), tag.GetString());
    }
    output += body + u"\r\n";
}

void CGapTextQA::CollectTexts(CStringArray& texts)
{
    CItemQA::CollectTexts(texts);
    AddUnique(texts, m_gapText);
    // A selection gap is collected as one string, so its translation must keep the ";" separators
    // and the number at the end.
    for (const CItemGapTextQA* g : m_gaps) AddUnique(texts, g->m_text);
}

bool CGapTextQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    const bool hint = CItemQA::TranslateTexts(source, target);
    Translate(m_gapText, source, target);
    for (CItemGapTextQA* g : m_gaps) Translate(g->m_text, source, target);
    return hint;
}

bool CGapTextQA::CreateDefaultConditions()
{
    ClearConditions();
    const size_t n = m_gaps.size();
    m_conditions.push_back(new CRespRec(u"UNANSWERED", n < 2 ? u"#qafb005" : u"#qafb006", 0, false));
    if (n > 1) m_conditions.push_back(new CRespRec(u"INCOMPLETE", u"#qafb006", 0, false));
    // One non-numeric answer is enough for the first, joined with " | ", while the second, joined
    // with " & ", needs every gap that has a condition to match. Gaps 1 and 3 of kind 2 give
    // ~NUM(1) | ~NUM(3).
    CString numeric, exact;
    for (size_t i = 0; i < n; ++i) {
        const int number = static_cast<int>(i + 1);
        if (m_gaps[i]->m_kind == 2) {
            if (!numeric.IsEmpty()) numeric += u" | ";
            numeric += CString::Formatted(u"~NUM(%d)", number);
        }
        const CString c = m_gaps[i]->GetCondition(number, false);
        if (c.IsEmpty()) continue;
        if (!exact.IsEmpty()) exact += u" & ";
        exact += c;
    }
    if (!numeric.IsEmpty()) m_conditions.push_back(new CRespRec(numeric, u"#qafb020", 0, false));
    m_conditions.push_back(new CRespRec(exact, u"#qafb500", static_cast<UINT>(m_score), false));
    // In mode 1 with several gaps, each gap gets its own negated condition, such as ~CMPI(2,
    // "Paris"), so feedback can be given gap by gap. Otherwise a single OTHER covers whatever the
    // conditions before it did not.
    if (m_evalMode == 1 && n > 1) {
        for (size_t i = 0; i < n; ++i)
            m_conditions.push_back(new CRespRec(m_gaps[i]->GetCondition(static_cast<int>(i + 1), true), u"#qafb310", 0, true));
    } else {
        m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    }
    return true;
}
