/*
 * Carries a quiz item from XML to scored feedback. CreateItemQA picks the class for a type number,
 * ExchangeXml fills the item or, through SaveXml, writes it back, and the form functions move
 * answers between the page and a CResultQA. EvaluateConditions then walks the conditions in stored
 * order, expands their macros, adds up the scores and leaves text and class in the result before
 * its feedback is shown. Derived items replace single steps and usually call the base for the
 * common part.
 */
#include "assessment/itemqa.h"

#include "assessment/choiceqa.h"
#include "assessment/comboboxqa.h"
#include "assessment/freetextqa.h"
#include "assessment/gaptextqa.h"
#include "assessment/imageswitchqa.h"
#include "assessment/matrixqa.h"
#include "assessment/conditionqa.h"
#include "assessment/htmlqa.h"
#include "assessment/pageqa.h"

#include <cwctype>

IMPLEMENT_DYNAMIC(CItemQA, CObject)

namespace {

// The form's elements as one collection: asking the form for each element by position would
// make a new collection every time.
CComPtr<IHTMLElementCollection> FormElements(IHTMLFormElement* form)
{
    // The form is used unchecked here; both callers return earlier when GetForm finds none.
    CComPtr<IDispatch> d;
    form->get_elements(&d);
    return HtmlQuery<IHTMLElementCollection>(d, IID_IHTMLElementCollection);
}

bool IsOptionButton(IHTMLInputElement* input)
{
    CComBSTR type;
    input->get_type(&type);
    const CString t = HtmlText(type);
    return t == u"checkbox" || t == u"radio";
}

XmlNode NewElement(const XmlNode& parent, const char16_t* name)
{
    // A DOM node belongs to the document that made it, so the new element comes from the parent's
    // own document.
    return parent.GetOwnerDocument().CreateElement(name).AsNode();
}

void AppendTextChild(XmlNode& parent, const char16_t* name, const CString& value)
{
    XmlNode child = parent.AppendChild(NewElement(parent, name));
    child.SetText(value);
}

}  // namespace

CItemQA::~CItemQA()
{
    ClearConditions();
    for (CFeedback* f : m_feedback) delete f;
}

void CItemQA::ClearConditions()
{
    // Empties the list as well as freeing it, so that the CreateDefaultConditions overrides can
    // refill it and the destructor never meets a dangling pointer.
    for (CRespRec* c : m_conditions) delete c;
    m_conditions.clear();
}

void CItemQA::LoadWizardXml(const XmlNode& node)
{
    // A null node only sets the wizard flag and keeps the member defaults. With a node, a missing
    // score becomes 0, not the member default of 1.
    if (!node.IsNull()) {
        m_score = node.GetAttributeInt(u"score", 0);
        m_text = node.SelectSingleNode(u"text").GetText();
        m_hint = node.SelectSingleNode(u"hint").GetText();
    }
    m_wizGen = true;
}

void CItemQA::ExchangeXml(XmlArchive& ar)
{
    ar.ExchangeString(u"title", m_title);
    ar.ExchangeString(u"ident", m_ident);
    // The archive exchanges unsigned values by reference, so the signed members travel through
    // locals. The copy back below is what makes loading take effect.
    UINT type = static_cast<UINT>(m_type), score = static_cast<UINT>(m_score), version = static_cast<UINT>(m_version);
    ar.ExchangeUInt(u"type", type);
    ar.ExchangeUInt(u"score", score);
    ar.ExchangeUInt(u"version", version);
    ar.ExchangeUInt(u"duration", m_duration);
    m_type = static_cast<int>(type);
    m_score = static_cast<int>(score);
    m_version = static_cast<int>(version);
    ar.ExchangeYesNo(u"WizGen", m_wizGen);

    XmlNode item = ar.GetCurrentNode();
    if (ar.IsStoring()) {
        XmlNode resp = item.SelectSingleNode(u"resprocessing");
        if (resp.IsNull()) resp = item.AppendChild(NewElement(item, u"resprocessing"));
        // Conditions and feedback are rebuilt from the members on each save. Without removing the
        // old nodes first, saving twice into the same element would double them.
        resp.RemoveNodes(u"condition");
        for (const CRespRec* c : m_conditions) {
            XmlNode cond = resp.AppendChild(NewElement(item, u"condition"));
            cond.SetAttributeInt(u"score", static_cast<int>(c->m_score));
            cond.SetAttribute(u"continue", c->m_continue ? u"Yes" : u"No");
            AppendTextChild(cond, u"eval", c->m_eval);
            AppendTextChild(cond, u"ref", c->m_ref);
        }
        item.RemoveNodes(u"feedback");
        for (const CFeedback* f : m_feedback) {
            XmlNode fb = item.AppendChild(NewElement(item, u"feedback"));
            fb.SetAttribute(u"ident", f->m_ident);
            fb.SetAttribute(u"class", f->m_class);
            fb.SetText(f->m_text);
        }
    } else {
        // Loading appends to m_conditions and m_feedback without clearing them, so it expects a
        // freshly made item.
        XmlNodeList conds = item.SelectNodes(u"resprocessing/condition");
        for (long i = 0; i < conds.GetLength(); ++i) {
            XmlNode c = conds.GetItem(i);
            // Only "yes", in any case, lets evaluation go on after this condition; a missing
            // attribute means stop.
            auto* rec = new CRespRec(c.SelectSingleNode(u"eval").GetText(), c.SelectSingleNode(u"ref").GetText(),
                                     static_cast<UINT>(c.QueryElement().GetAttributeInt(u"score", 0)),
                                     c.GetAttribute(u"continue").CompareNoCase(u"yes") == 0);
            m_conditions.push_back(rec);
        }
        XmlNodeList fbs = item.SelectNodes(u"feedback");
        for (long i = 0; i < fbs.GetLength(); ++i) {
            XmlNode f = fbs.GetItem(i);
            auto* fb = new CFeedback;
            fb->m_ident = f.GetAttribute(u"ident");
            fb->m_class = f.GetAttribute(u"class");
            fb->m_text = f.GetText();
            m_feedback.push_back(fb);
        }
    }
    ar.ExchangeChildText(u"text", m_text);
    ar.ExchangeChildText(u"hint", m_hint);
}

bool CItemQA::SaveXml(const XmlNode& parent)
{
    if (parent.IsNull()) return false;
    // matched by value: an ident may hold any character, and any length
    XmlNode element;
    XmlNodeList items = parent.SelectNodes(u"item");
    for (long i = 0; i < items.GetLength() && element.IsNull(); ++i)
        if (items.GetItem(i).GetAttribute(u"ident") == m_ident) element = items.GetItem(i);
    // A found element is updated in place, so children that ExchangeXml does not write stay there.
    // Only an ident not yet present gets a new element at the end.
    if (element.IsNull()) {
        XmlNode p = parent;
        element = p.AppendChild(NewElement(parent, u"item"));
    }
    XmlArchive ar(true, element);
    ExchangeXml(ar);
    return true;
}

void CItemQA::WriteMarkup(CString& output)
{
    output += u"\r\n@qaContainer " + m_ident + u" |\r\n" + m_text + u" |\r\n" + m_hint + u"\r\n";
}

CComPtr<IHTMLFormElement> CItemQA::GetForm(IHTMLDocument2* document) const
{
    // The form on the page is named after the item's ident; index 0 takes the first one if several
    // share the name.
    return HtmlQuery<IHTMLFormElement>(HtmlCollectionNamedItem(HtmlDocumentGetForms(document), m_ident, 0), IID_IHTMLFormElement);
}

// Adds one record per input, text area or select, in the order of the form's elements, and passes
// over other elements. That order matters to CGridQA, which addresses records by position instead
// of by id.
bool CItemQA::ReadAnswersFromForm(IHTMLDocument2* document, CResultQA& result)
{
    CComPtr<IHTMLFormElement> form = GetForm(document);
    if (!form) return false;
    CComPtr<IHTMLElementCollection> elements = FormElements(form);
    const long n = HtmlCollectionLength(elements);
    for (long i = 0; i < n; ++i) {
        CComPtr<IHTMLElement> e = HtmlCollectionItem(elements, i);
        if (!e) continue;
        const CString id = GetElementId(e);
        if (auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement)) {
            if (IsOptionButton(input)) {
                VARIANT_BOOL checked = VARIANT_FALSE;
                input->get_checked(&checked);
                // An unchecked box or radio button gets a record too, so positions do not shift
                // with what the learner ticked.
                result.AddRecord(new CResultRec(id, checked != VARIANT_FALSE));
            } else {
                CComBSTR v;
                input->get_value(&v);
                result.AddRecord(new CResultRec(id, HtmlText(v)));
            }
        } else if (auto area = HtmlQuery<IHTMLTextAreaElement>(e, IID_IHTMLTextAreaElement)) {
            CComBSTR v;
            area->get_value(&v);
            result.AddRecord(new CResultRec(id, HtmlText(v)));
        } else if (auto select = HtmlQuery<IHTMLSelectElement>(e, IID_IHTMLSelectElement)) {
            LONG index = 0;
            select->get_selectedIndex(&index);
            CString value;
            // A select is recorded by position: picking the third option stores "2", while leaving
            // the first one stores an empty value.
            if (index != 0) value.Format(u"%d", static_cast<int>(index));  // the first option is no choice
            result.AddRecord(new CResultRec(id, value));
        }
    }
    return true;
}

bool CItemQA::RestoreAnswers(IHTMLDocument2* document, CResultQA& result)
{
    CComPtr<IHTMLFormElement> form = GetForm(document);
    if (!form) return false;
    CComPtr<IHTMLElementCollection> elements = FormElements(form);
    const long n = HtmlCollectionLength(elements);
    for (long i = 0; i < n; ++i) {
        CComPtr<IHTMLElement> e = HtmlCollectionItem(elements, i);
        if (!e) continue;
        // Matching is by element id, so an element without a record keeps what the page gave it.
        const CResultRec* rec = result.FindRecord(GetElementId(e));
        if (!rec) continue;
        if (auto input = HtmlQuery<IHTMLInputElement>(e, IID_IHTMLInputElement)) {
            if (IsOptionButton(input)) input->put_checked(rec->IsChecked() ? VARIANT_TRUE : VARIANT_FALSE);
            else input->put_value(CComBSTR(rec->m_value.GetString()));
        } else if (HtmlQuery<IHTMLTextAreaElement>(e, IID_IHTMLTextAreaElement)) {
            HtmlTextAreaSetValue(e, rec->m_value);
        } else if (auto select = HtmlQuery<IHTMLSelectElement>(e, IID_IHTMLSelectElement)) {
            // Reverses the reading step: "2" selects the third option, and an empty value parses
            // as 0 and returns to the first option.
            select->put_selectedIndex(static_cast<LONG>(std::wcstol(std::wstring(rec->m_value.str().begin(), rec->m_value.str().end()).c_str(), nullptr, 10)));
        }
    }
    result.ShowFeedback(document);
    return true;
}

CString ExpandMacros(CPageQA& page, const CString& expression)
{
    std::u16string s = expression.str();
    size_t pos = 0;
    while ((pos = s.find(u'#', pos)) != std::u16string::npos) {
        if (pos + 1 < s.size() && s[pos + 1] == u'#') {
            pos += 2;
            continue;
        }
        size_t end = pos + 1;
        while (end < s.size() && std::iswalnum(static_cast<wint_t>(s[end]))) ++end;
        if (end == pos + 1) {  // a lone "#" names nothing
            ++pos;
            continue;
        }
        // The name keeps its leading "#", both for the lookup and for the search below.
        const std::u16string name = s.substr(pos, end - pos);
        const std::u16string value = page.GetGlobalFeedbackText(CString(name)).str();
        std::u16string out;
        // next is where scanning resumes, counted in the rewritten string and just behind the
        // inserted value. For "#a & #b" with an eight-character value for "#a", it becomes 8, and
        // the scan goes on at " & #b".
        size_t from = 0, at, next = pos;
        while ((at = s.find(name, from)) != std::u16string::npos) {
            out.append(s, from, at - from);
            if (at == pos) next = out.size() + value.size();
            out += value;
            from = at + name.size();
        }
        out.append(s, from, std::u16string::npos);
        s = std::move(out);
        pos = next;
    }
    return CString(std::move(s));
}

// Takes the conditions in order and stops after the first true one whose continue flag is off. If
// two true conditions score 2 with continue and 3 without, the result is 5 and later conditions
// are not looked at. Their feedback texts are joined, while the class of the last true one wins.
int CItemQA::EvaluateConditions(CPageQA& page, IHTMLDocument2* document, CResultQA& result)
{
    // Cleared first because texts are appended below; a second evaluation of the same result would
    // otherwise repeat the old text.
    result.m_text.Empty();
    CConditionQA evaluator;
    int score = 0;
    try {
        for (const CRespRec* c : m_conditions) {
            const CString expression = ExpandMacros(page, c->m_eval);
            evaluator.SetExpression(expression.str());
            if (!evaluator.Evaluate(result)) continue;
            // Scores are held unsigned, but the cast brings a negative one back: -1 from the XML
            // is subtracted as intended by its sign.
            score += static_cast<int>(c->m_score);
            CString fbText, fbClass;
            // A leading "#" goes straight to the page's shared feedback, without the "#". Any
            // other reference tries the item's own feedback first, so an own entry hides a shared
            // one of the same name.
            if (c->m_ref.GetLength() > 0 && c->m_ref[0] == u'#') {
                page.FindGlobalFeedback(c->m_ref.Mid(1), fbText, fbClass);
            } else if (const CFeedback* own = FindFeedback(c->m_ref)) {
                fbText = own->m_text;
                fbClass = own->m_class;
            } else {
                page.FindGlobalFeedback(c->m_ref, fbText, fbClass);
            }
            // The placeholders take the evaluator's numbers for this condition, so they are filled
            // before the next expression is set.
            fbText.Replace(u"{FC}", CString::Formatted(u"%d", evaluator.GetCurrent()).GetString());
            fbText.Replace(u"{FF}", CString::Formatted(u"%d", evaluator.GetFirstFalse()).GetString());
            fbText.Replace(u"{FT}", CString::Formatted(u"%d", evaluator.GetFirstTrue()).GetString());
            result.m_text += fbText;
            result.m_class = fbClass;
            if (!c->m_continue) break;
        }
    } catch (const CConditionAbort&) {
        // A condition that throws ends the evaluation: the score collected so far is returned and
        // ShowFeedback is not reached.
        return score;
    } catch (const CInvalidArgException&) {
        return score;
    }
    result.ShowFeedback(document);
    return score;
}

void CItemQA::AddUnique(CStringArray& texts, const CString& s)
{
    for (INT_PTR i = 0; i < texts.GetSize(); ++i)
        if (texts[i] == s) return;
    texts.Add(s);
}

bool CItemQA::Translate(CString& s, const CStringArray& source, const CStringArray& target)
{
    // Empty texts are never looked up, so an empty source entry cannot fill in a blank title or
    // hint.
    if (s.IsEmpty()) return false;
    for (INT_PTR i = 0; i < source.GetSize(); ++i) {
        if (source[i] == s) {
            // The target list may be shorter than the source list; a text without a counterpart
            // stays as it is.
            if (i >= target.GetSize()) return false;
            s = target[i];
            return true;
        }
    }
    return false;
}

void CItemQA::CollectTexts(CStringArray& texts)
{
    AddUnique(texts, m_title);
    AddUnique(texts, m_text);
    AddUnique(texts, m_hint);
}

bool CItemQA::TranslateTexts(const CStringArray& source, const CStringArray& target)
{
    Translate(m_title, source, target);
    Translate(m_text, source, target);
    // The return value speaks for the hint alone; title and text may have been replaced even when
    // it is false.
    return Translate(m_hint, source, target);
}

// The base has no standard conditions to offer and leaves the existing ones untouched; false tells
// the caller so.
bool CItemQA::CreateDefaultConditions() { return false; }

bool CItemQA::FillSolution(CResultQA&) { return false; }

const CFeedback* CItemQA::FindFeedback(const CString& ident) const
{
    for (const CFeedback* f : m_feedback)
        if (f->m_ident == ident) return f;
    return nullptr;
}

CItemQA* CreateItemQA(int type)
{
    CItemQA* item = nullptr;
    // These numbers are the "type" values stored in the item XML, so an existing one must keep its
    // class. Number 7 has none and yields null like any unknown number.
    switch (type) {
    case 1: item = new CSingleChoiceQA; break;
    case 2: item = new CMultiChoiceQA; break;
    case 3: item = new CGapTextQA; break;
    case 4: item = new CComboBoxQA; break;
    case 5: item = new CFreeTextQA; break;
    case 6: item = new CImageSwitchQA; break;
    case 8: item = new CUnscrambleQA; break;
    case 9: item = new CMatrixQA; break;
    case 10: item = new CTableQA; break;
    default: return nullptr;
    }
    // Set here because the constructors leave the base default of 0, and ExchangeXml would store
    // that as the type. The caller owns the returned item.
    item->m_type = type;
    return item;
}
