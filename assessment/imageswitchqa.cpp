/*
 * Runs a quiz item whose answer is the picture left showing in one page image. The area list read
 * from the item's map element drives the rest: the markup is written from it, reading compares the
 * image's src with it, and restoring puts a src from it back. List position is the shared key:
 * record j belongs to area j + 1, and the number in a CHECK condition is an area position.
 */
#include "assessment/imageswitchqa.h"

#include "shell/htmldoc.h"

IMPLEMENT_DYNAMIC(CImageSwitchQA, CItemQA)

namespace {

// As written in the page: a resolved address would never equal the area's relative name.
constexpr long kAsWritten = 2;

}  // namespace

CImageSwitchQA::~CImageSwitchQA()
{
    for (CItemAreaQA* a : m_areas) delete a;
}

void CImageSwitchQA::ExchangeXml(XmlArchive& ar)
{
    // The base part comes first because it exchanges m_ident, which GetPicture needs to find the
    // picture.
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    XmlNode map = item.SelectSingleNode(u"map");
    if (ar.IsLoading()) {
        if (map.IsNull()) return;
        XmlNodeList areas = map.SelectNodes(u"area");
        for (long i = 0; i < areas.GetLength(); ++i) {
            XmlNode a = areas.GetItem(i);
            auto* area = new CItemAreaQA;
            area->m_src = a.GetAttribute(u"src");
            area->m_shape = a.GetAttribute(u"shape");
            area->m_coords = a.GetAttribute(u"coords");
            // An area without a "sel" attribute counts as a wrong choice.
            area->m_correct = a.GetAttributeInt(u"sel", 0) != 0;
            m_areas.push_back(area);
        }
        return;
    }
    XmlDocument doc = item.GetOwnerDocument();
    if (map.IsNull()) map = item.AppendChild(doc.CreateElement(u"map").AsNode());
    // The old areas go first, otherwise saving into an existing element would add the list a
    // second time.
    map.RemoveNodes(u"area");
    for (const CItemAreaQA* a : m_areas) {
        XmlNode area = map.AppendChild(doc.CreateElement(u"area").AsNode());
        if (!a->m_src.IsEmpty()) area.SetAttribute(u"src", a->m_src);
        if (!a->m_shape.IsEmpty()) area.SetAttribute(u"shape", a->m_shape);
        if (!a->m_coords.IsEmpty()) area.SetAttribute(u"coords", a->m_coords);
        area.SetAttribute(u"sel", a->m_correct ? u"1" : u"0");
    }
}

void CImageSwitchQA::WriteMarkup(CString& output)
{
    CItemQA::WriteMarkup(output);
    if (m_areas.empty()) return;
    output += u"@qahotimg " + m_areas[0]->m_src + u"\r\n";
    auto entry = [&output](const CItemAreaQA* a) {
        output += u"\r\n@qamapentry " + a->m_src + u" | " + a->m_shape + u" | " + a->m_coords + u"\r\n";
    };
    for (size_t i = 1; i < m_areas.size(); ++i) entry(m_areas[i]);
    // The start picture's own entry closes the list, after the choices. Three areas give the
    // entries 1, 2, 0.
    entry(m_areas[0]);
}

CComPtr<IHTMLElement> CImageSwitchQA::GetPicture(IHTMLDocument2* document) const
{
    // The picture's element id is "I" followed by the item's ident, so ident "7" looks for "I7".
    return HtmlFindElementById(document, u"I" + m_ident);
}

bool CImageSwitchQA::ReadAnswersFromForm(IHTMLDocument2* document, CResultQA& result)
{
    CComPtr<IHTMLElement> picture = GetPicture(document);
    if (!picture) return false;
    const CString src = HtmlGetAttribute(picture, u"src", kAsWritten);
    // Starts at 1 because the start picture is no choice: if it is still showing and no choice
    // shares its source, all records come out false.
    for (size_t i = 1; i < m_areas.size(); ++i)
        result.AddRecord(new CResultRec(CString::Formatted(u"%d", static_cast<int>(i)), src == m_areas[i]->m_src));
    return true;
}

bool CImageSwitchQA::RestoreAnswers(IHTMLDocument2* document, CResultQA& result)
{
    CComPtr<IHTMLElement> picture = GetPicture(document);
    if (!picture) return false;
    for (int j = 0; j < result.GetRecordCount(); ++j) {
        if (result.m_records[j]->m_value == u"0") continue;
        // The first record that is not "0" decides. With records 0, 1, 0 the loop stops at j = 1
        // and shows area 2; a record beyond the area list changes nothing.
        if (static_cast<size_t>(j + 1) < m_areas.size()) HtmlSetAttribute(picture, u"src", m_areas[j + 1]->m_src, kAsWritten);
        break;
    }
    result.ShowFeedback(document);
    return true;
}

bool CImageSwitchQA::CreateDefaultConditions()
{
    ClearConditions();
    m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb001", 0, false));
    CString exact;
    // Only the first correct area is used, as the loop ends once the expression is filled. If
    // areas 2 and 3 are both correct, the condition is CHECK(2).
    for (size_t i = 1; i < m_areas.size() && exact.IsEmpty(); ++i)
        if (m_areas[i]->m_correct) exact.Format(u"CHECK(%d)", static_cast<int>(i));
    m_conditions.push_back(new CRespRec(exact, u"#qafb500", static_cast<UINT>(m_score), false));
    m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    return true;
}
