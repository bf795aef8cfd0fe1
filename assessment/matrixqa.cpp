/*
 * Handles quiz items laid out as a grid of check elements, with one answer row per statement and
 * one column per choice. CGridQA does the shared work of reading, restoring, evaluating and
 * translating, while the two derived classes differ in whether the grid is stored and in the
 * markup they write. Answer records run row by row, so cell (r, c) is record r * columns + c, and
 * the evaluation and the default conditions both rely on that order.
 */
#include "assessment/matrixqa.h"

#include "shell/htmldoc.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CGridQA, CItemQA)
IMPLEMENT_DYNAMIC(CMatrixQA, CGridQA)
IMPLEMENT_DYNAMIC(CTableQA, CGridQA)

CGridQA::~CGridQA()
{
    for (CItemMatrixQA* r : m_rows) delete r;
    for (CColMatrixQA* c : m_columns) delete c;
}

// Appends to the row and column lists, so it expects them to be empty. Columns are found by "col"
// and rows by "answer", each in document order, which fixes the cell numbering.
void CGridQA::ReadGrid(const XmlNode& parent)
{
    XmlNodeList cols = parent.SelectNodes(u"col");
    for (long i = 0; i < cols.GetLength(); ++i) {
        XmlNode c = cols.GetItem(i);
        auto* col = new CColMatrixQA;
        col->m_title = c.GetText();
        col->m_width = c.GetAttribute(u"width");
        m_columns.push_back(col);
    }
    XmlNodeList rows = parent.SelectNodes(u"answer");
    for (long i = 0; i < rows.GetLength(); ++i) {
        XmlNode r = rows.GetItem(i);
        auto* row = new CItemMatrixQA;
        row->m_text = r.GetText();
        // The zero-based column that is right for this row; a missing attribute means the first
        // column.
        row->m_correct = r.GetAttributeInt(u"sel", 0);
        m_rows.push_back(row);
    }
}

void CGridQA::StoreGrid(XmlNode& item, bool write) const
{
    // The old grid is removed even when nothing is written, so storing a CTableQA strips a grid
    // left in the element.
    item.RemoveNodes(u"answer");
    item.RemoveNodes(u"col");
    if (!write) return;
    XmlDocument doc = item.GetOwnerDocument();
    for (const CColMatrixQA* c : m_columns) {
        XmlNode col = item.AppendChild(doc.CreateElement(u"col").AsNode());
        if (!c->m_width.IsEmpty()) col.SetAttribute(u"width", c->m_width);
        col.SetText(c->m_title);
    }
    for (const CItemMatrixQA* r : m_rows) {
        XmlNode row = item.AppendChild(doc.CreateElement(u"answer").AsNode());
        row.SetAttribute(u"sel", CString::Formatted(u"%u", static_cast<unsigned>(r->m_correct)));
        row.SetText(r->m_text);
    }
}

void CGridQA::LoadWizardXml(const XmlNode& node)
{
    CItemQA::LoadWizardXml(node);
    if (!node.IsNull()) ReadGrid(node);
}

bool CGridQA::RestoreAnswers(IHTMLDocument2* document, CResultQA& result)
{
    CComPtr<IHTMLFormElement> form = GetForm(document);
    if (!form) return false;
    CComPtr<IDispatch> d;
    form->get_elements(&d);
    CComPtr<IHTMLElementCollection> elements;
    if (d) d->QueryInterface(IID_IHTMLElementCollection, reinterpret_cast<void**>(&elements));
    // by position among the check elements: the grid's cells need not carry ids
    int next = 0;
    const long n = HtmlCollectionLength(elements);
    for (long i = 0; i < n && next < result.GetRecordCount(); ++i) {
        CComPtr<IHTMLElement> e = HtmlCollectionItem(elements, i);
        CComPtr<IHTMLInputElement> input;
        if (e) e->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
        if (!input) continue;
        CComBSTR type;
        input->get_type(&type);
        const CString t = type ? CString(std::u16string_view(type, SysStringLen(type))) : CString();
        // Only check boxes and radio buttons use up a record; other inputs are passed over without
        // moving next.
        if (t != u"checkbox" && t != u"radio") continue;
        input->put_checked(result.m_records[next++]->IsChecked() ? VARIANT_TRUE : VARIANT_FALSE);
    }
    result.ShowFeedback(document);
    return true;
}

// Before the base evaluates, one answered cell makes its whole row count as answered. A learner
// ticks one cell of a row and leaves the rest, which would otherwise look like missing answers.
int CGridQA::EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result)
{
    const size_t c = m_columns.size();
    const size_t records = result.m_records.size();
    for (size_t r = 0; c && r < m_rows.size() && r * c < records; ++r) {
        // The end is clipped to the records there are: with 3 columns and 7 records, row 2 covers
        // only record 6. The loop condition on c also keeps a grid without columns out.
        const size_t first = r * c, last = std::min(first + c, records);
        bool answered = false;
        for (size_t i = first; i < last && !answered; ++i) answered = result.m_records[i]->m_answered;
        if (answered)
            for (size_t i = first; i < last; ++i) result.m_records[i]->m_answered = true;
    }
    return CItemQA::EvaluateConditions(page, document, result);
}

void CGridQA::CollectTexts(CStringArray& texts)
{
    CItemQA::CollectTexts(texts);
    for (const CColMatrixQA* c : m_columns) AddUnique(texts, c->m_title);
    for (const CItemMatrixQA* r : m_rows) AddUnique(texts, r->m_text);
}

bool CGridQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    // The base result is kept and returned, so a translated column or row does not show in the
    // return value.
    const bool hint = CItemQA::TranslateTexts(source, target);
    for (CColMatrixQA* c : m_columns) Translate(c->m_title, source, target);
    for (CItemMatrixQA* r : m_rows) Translate(r->m_text, source, target);
    return hint;
}

bool CGridQA::CreateDefaultConditions()
{
    ClearConditions();
    const int c = static_cast<int>(m_columns.size());
    m_conditions.push_back(new CRespRec(u"UNANSWERED", u"#qafb007", 0, false));
    // A single row is either untouched or, after the marking in EvaluateConditions, fully
    // answered, so it needs no condition for a partial answer.
    if (m_rows.size() > 1) m_conditions.push_back(new CRespRec(u"INCOMPLETE", u"#qafb007", 0, false));
    CString exact;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // A row marked -1 has no right column and adds nothing to the expression.
        if (m_rows[i]->m_correct == -1) continue;
        if (!exact.IsEmpty()) exact += u" & ";
        // CHECK counts cells from 1 across the rows. With 3 columns, column 2 being right in row 1
        // gives 1 * 3 + 2 + 1 = 6.
        exact += CString::Formatted(u"CHECK(%d)", static_cast<int>(i) * c + m_rows[i]->m_correct + 1);
    }
    m_conditions.push_back(new CRespRec(exact, u"#qafb500", static_cast<UINT>(m_score), false));
    // None of these conditions continues, so their order decides: this one is reached only when
    // those before it did not hold.
    m_conditions.push_back(new CRespRec(u"OTHER", u"#qafb300", 0, false));
    return true;
}

void CMatrixQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    if (ar.IsLoading()) ReadGrid(item);
    else StoreGrid(item, true);
}

void CMatrixQA::WriteMarkup(CString& output)
{
    CItemQA::WriteMarkup(output);
    output += u"@qamatrix\r\n";
    // A column without a width takes that of the column before it, and 10 applies until one is
    // given. Widths "20", "", "5" are written as 20, 20, 5.
    CString width = u"10";
    for (const CColMatrixQA* c : m_columns) {
        if (!c->m_width.IsEmpty()) width = c->m_width;
        output += u"@qamatrixcol " + width + u"\r\n";
    }
    // An empty title is written as a blank placeholder, which keeps one title line per column.
    for (const CColMatrixQA* c : m_columns)
        output += u"@qamatrixtitle " + (c->m_title.IsEmpty() ? CString(u"<nbsp>") : c->m_title) + u"\r\n";
    const CString count = CString::Formatted(u"%d", static_cast<int>(m_columns.size()));
    // Every row carries the column count, so it must match the column lines written above.
    for (const CItemMatrixQA* r : m_rows) output += u"@qamatrixitem " + r->m_text + u"|" + count + u"\r\n";
    output += u"\r\n";
}

void CTableQA::ExchangeXml(XmlArchive& ar)
{
    CItemQA::ExchangeXml(ar);
    XmlNode item = ar.GetCurrentNode();
    // the table's layout file carries the grid, so none is stored
    if (ar.IsLoading()) ReadGrid(item);
    else StoreGrid(item, false);
}

void CTableQA::WriteMarkup(CString& output)
{
    CItemQA::WriteMarkup(output);
    output += u"@qatable images/TruthTable.cely\r\n";
}
