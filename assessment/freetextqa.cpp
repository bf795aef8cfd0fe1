/*
 * Loads, saves and writes out two kinds of quiz items, free-text questions and pictures cut into
 * tiles. The overrides of ExchangeXml and of the text methods call CItemQA first and then handle
 * the fields added here. Whether a free-text item has conditions decides both its markup and its
 * evaluation, so CreateDefaultConditions switches it from one behaviour to the other. The tile
 * order is drawn anew on each WriteMarkup and is not stored.
 */
#include "assessment/freetextqa.h"

#include "assessment/htmlqa.h"
#include "platform/win32/kernel.h"

#include <numeric>

IMPLEMENT_DYNAMIC(CFreeTextQA, CItemQA)
IMPLEMENT_DYNAMIC(CUnscrambleQA, CItemQA)

namespace {

// Reuses an element that is already there, so saving into the same item twice updates it rather
// than adding a second one.
XmlNode ChildFor(XmlNode& item, const char16_t* name)
{
    XmlNode child = item.SelectSingleNode(name);
    if (child.IsNull()) child = item.AppendChild(item.GetOwnerDocument().CreateElement(name).AsNode());
    return child;
}

}  // namespace

void CFreeTextQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) {
        XmlNode input = item.SelectSingleNode(u"input");
        // A height missing from the element becomes 0, not the 5 a new item starts with.
        m_height = static_cast<UINT>(input.GetAttributeInt(u"height", 0));
        m_modelAnswer = input.GetText();
        return;
    }
    XmlNode input = ChildFor(item, u"input");
    input.SetAttribute(u"height", CString::Formatted(u"%u", m_height));
    input.SetText(m_modelAnswer);
}

void CFreeTextQA::WriteMarkup(CString& output)
{
    const CString head = CString::Formatted(u"|%u|\r\n", m_height);
    if (!m_conditions.empty()) output += u"@qatxtaform " + m_ident + head + m_text + u"|\r\n" + m_hint + u"\r\n";
    else output += u"@qatxtaformnf " + m_ident + head + m_text + u"\r\n";
}

int CFreeTextQA::EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result)
{
    // Without conditions nothing is scored: the model answer goes into the element named H plus
    // the item's ident, and the result is 0.
    if (!m_conditions.empty()) return CItemQA::EvaluateConditions(page, document, result);
    SetElementContent(document, u"H" + m_ident, m_modelAnswer, u"qahint");
    return 0;
}

void CFreeTextQA::CollectTexts(CStringArray& texts)
{
    CItemQA::CollectTexts(texts);
    AddUnique(texts, m_modelAnswer);
}

bool CFreeTextQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    const bool hint = CItemQA::TranslateTexts(source, target);
    Translate(m_modelAnswer, source, target);
    return hint;
}

bool CFreeTextQA::CreateDefaultConditions()
{
    ClearConditions();
    m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb005", 0, false));
    m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb700", static_cast<UINT>(m_score), false));
    return true;
}

void CUnscrambleQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) {
        XmlNode u = item.SelectSingleNode(u"unscramble");
        m_picture = u.GetAttribute(u"img");
        // A value of -1 turns into 4294967295 here, which the tile limit in WriteMarkup then
        // stops.
        m_rows = static_cast<UINT>(u.GetAttributeInt(u"rows", 0));
        m_columns = static_cast<UINT>(u.GetAttributeInt(u"cols", 0));
        return;
    }
    XmlNode u = ChildFor(item, u"unscramble");
    if (!m_picture.IsEmpty()) u.SetAttribute(u"img", m_picture);
    u.SetAttribute(u"rows", CString::Formatted(u"%u", m_rows));
    u.SetAttribute(u"cols", CString::Formatted(u"%u", m_columns));
}

void CUnscrambleQA::WriteMarkup(CString& output)
{
    CItemQA::WriteMarkup(output);
    output += u"@qaunscramble\r\n";
    // Widened before multiplying, since 4 rows of 1073741824 columns would wrap to 0 in 32 bits
    // and pass the limit.
    const unsigned long long n = static_cast<unsigned long long>(m_rows) * m_columns;
    // more tiles than the generator has values could never all be drawn
    if (n > kMaxTiles || m_rows > kMaxTiles) return;
    // each draw picks among the numbers not placed yet, so every count ends
    std::vector<int> left(static_cast<size_t>(n));
    std::iota(left.begin(), left.end(), 0);
    std::vector<int> order;
    order.reserve(left.size());
    while (!left.empty()) {
        const size_t k = static_cast<size_t>(win32::rand15()) % left.size();
        order.push_back(left[k]);
        // The last number fills the hole, so a removal shifts nothing: from 0 1 2 3, drawing k = 1
        // places 1 and leaves 0 3 2.
        left[k] = left.back();
        left.pop_back();
    }
    size_t next = 0;
    for (UINT r = 0; r < m_rows; ++r) {
        output += u"@qaunscramblerow\r\n";
        for (UINT c = 0; c < m_columns && next < order.size(); ++c)
            output += CString::Formatted(u"@qaunscramblecell %d.jpg\r\n", order[next++] + 1);
    }
}
