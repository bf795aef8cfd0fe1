/*
 * Finds the quiz XML of a course page, scores or restores the page's forms against it, and writes
 * the results out as XML. Evaluate loads the quiz if none is held, picks the forms and passes item
 * idents to EvaluateItem, which builds the item from its XML node, reads and scores the answers
 * and stores one result per ident. ProcessForms takes the same route through CreateItem but puts
 * stored answers back. Pages and quiz files are reached through one process-wide QuizPageSource,
 * so a replacement must be set before a quiz is loaded.
 */
#include "assessment/pageqa.h"

#include "assessment/htmlqa.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/assessment.h"

#include <fstream>
#include <sstream>

namespace {

QuizPageSource DefaultSource()
{
    // Addresses pass through resolve unchanged here, and reading is limited to what std::ifstream
    // can open.
    QuizPageSource s;
    s.resolve = [](const CString& url) { return url; };
    s.readSource = [](const CString& url, CString& source) {
        std::string path = url.ToUtf8();
        if (path.rfind("file://", 0) == 0) path.erase(0, 7);
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        source = CString::FromUtf8(bytes.str());
        return true;
    };
    return s;
}

QuizPageSource& Source()
{
    // Built on the first call, so it is ready no matter which file's code asks for it first.
    static QuizPageSource source = DefaultSource();
    return source;
}

// The page's folder: its address with "/" separators, up to and with the last one.
CString PageFolder(IHTMLDocument2* document)
{
    CString url = GetDocumentUrl(document);
    url.Replace(u'\\', u'/');
    const int slash = url.ReverseFind(u'/');
    // "c:\a\b.htm" gives "c:/a/". Without any slash ReverseFind returns -1, so Left(0) makes the
    // folder empty.
    return url.Left(slash + 1);
}

void Message(UINT id) { AfxMessageBox(id, MB_OK); }

// Folds ASCII letters only, which is enough for tag names.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Only s is folded, so word must be given in lower case. A word that would run past the end of s
// does not match.
bool StartsWithNoCase(const std::u16string& s, size_t at, std::u16string_view word)
{
    if (at + word.size() > s.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(s[at + i]) != word[i]) return false;
    return true;
}

}  // namespace

void SetQuizPageSource(QuizPageSource source)
{
    // Either half left empty is filled from the disk default, so passing an empty QuizPageSource
    // restores the default behaviour.
    QuizPageSource d = DefaultSource();
    if (!source.readSource) source.readSource = d.readSource;
    if (!source.resolve) source.resolve = d.resolve;
    Source() = std::move(source);
}

const QuizPageSource& GetQuizPageSource() { return Source(); }

// Scans the raw text from one "<" to the next instead of parsing HTML. The count must agree with
// the order of the browser's "xml" elements, because LoadQuizXml finds n in the DOM and uses it
// here.
bool FindDataIslandText(const CString& source, int n, CString& island)
{
    const std::u16string& s = source.str();
    size_t pos = 0;
    int seen = 0;
    while ((pos = s.find(u'<', pos)) != std::u16string::npos) {
        if (s.compare(pos, 4, u"<!--") == 0) {
            const size_t end = s.find(u"-->", pos + 4);
            // A comment that is never closed hides the rest of the page, so no further island can
            // be found.
            if (end == std::u16string::npos) return false;
            pos = end + 3;
            continue;
        }
        // The character after "xml" must end the tag name, otherwise a longer name such as
        // "<xmlfoo>" would be counted and shift every later index.
        const bool isXml = StartsWithNoCase(s, pos + 1, u"xml") && pos + 4 < s.size() &&
                           (s[pos + 4] == u'>' || s[pos + 4] == u'/' || s[pos + 4] == u' ' || s[pos + 4] == u'\t' ||
                            s[pos + 4] == u'\r' || s[pos + 4] == u'\n');
        if (!isXml) {
            ++pos;
            continue;
        }
        // the start tag's end, outside quoted attribute values
        size_t gt = pos + 4;
        char16_t quote = 0;
        for (; gt < s.size(); ++gt) {
            // Inside a quoted value only the same quote character ends it, so the ">" in id="a>b"
            // does not close the tag.
            if (quote) {
                if (s[gt] == quote) quote = 0;
            } else if (s[gt] == u'"' || s[gt] == u'\'') {
                quote = s[gt];
            } else if (s[gt] == u'>') {
                break;
            }
        }
        if (gt >= s.size()) return false;
        // A self-closed element has empty text but still takes up an index, since the browser's
        // collection is counted by element.
        const bool selfClosed = s[gt - 1] == u'/';
        size_t contentEnd = gt + 1;
        if (!selfClosed) {
            size_t close = gt + 1;
            for (;; ++close) {
                // Closing tags of other elements are stepped over by moving one character on and
                // searching again.
                close = s.find(u"</", close);
                if (close == std::u16string::npos || StartsWithNoCase(s, close + 2, u"xml")) break;
            }
            // Without a closing tag the island runs to the end of the source.
            contentEnd = close == std::u16string::npos ? s.size() : close;
        }
        // Every element found raises seen, wanted or not: for n = 1 the first compares 0 and is
        // passed, the second compares 1 and is returned.
        if (seen++ == n) {
            island = CString(s.substr(gt + 1, contentEnd - (gt + 1)));
            return true;
        }
        // Going on after the content keeps markup inside this island from being counted as further
        // islands.
        pos = contentEnd;
    }
    return false;
}

CResultDbQA::~CResultDbQA() { RemoveAllResults(); }

void CResultDbQA::RemoveAllResults()
{
    for (auto& [ident, result] : m_results) delete result;
    m_results.clear();
}

CResultQA* CResultDbQA::FindResult(const CString& ident) const
{
    auto it = m_results.find(ident);
    return it == m_results.end() ? nullptr : it->second;
}

void CResultDbQA::SetResult(CResultQA* result)
{
    // A new ident gets a null slot, and deleting null does nothing. result itself must not be
    // null.
    CResultQA*& slot = m_results[result->m_ident];
    // Storing the pointer that is already held must not delete it.
    if (slot != result) delete slot;
    slot = result;
}

void CResultDbQA::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order of version, path, count and then ident and object pairs must match the reading
        // half below.
        ar << static_cast<DWORD>(1) << m_sourcePath;
        ar.WriteCount(m_results.size());
        for (const auto& [ident, result] : m_results) {
            ar << ident;
            ar.WriteObject(result);
        }
        return;
    }
    DWORD version = 0;
    CString path;
    ar >> version >> path;
    // A path that is already set wins over the stored one.
    if (m_sourcePath.IsEmpty()) m_sourcePath = path;
    const DWORD_PTR n = ar.ReadCount();
    ar.CheckCount(n, 2);
    for (DWORD_PTR i = 0; i < n; ++i) {
        CString key;
        ar >> key;
        CObject* o = ar.ReadObject(RUNTIME_CLASS(CResultQA));
        if (!o) continue;
        auto* result = static_cast<CResultQA*>(o);
        // Loading merges: results already held stay unless the archive brings the same key, in
        // which case the stored one replaces them.
        CResultQA*& slot = m_results[key];
        if (slot != result) delete slot;
        slot = result;
    }
}

bool CPageQA::LoadFile(const CString& address)
{
    // The current quiz is replaced only after a successful load, so a refused address or a failed
    // parse leaves it in place.
    const CString path = Source().resolve(address);
    if (path.IsEmpty()) return false;
    XmlDocument doc;
    if (!doc.LoadFile(path.GetString())) return false;
    SetQuizDocument(doc);
    return true;
}

void CPageQA::SetQuizDocument(const XmlDocument& quiz)
{
    m_quiz = quiz;
    m_loaded = !quiz.IsNull();
    // The index holds nodes of the previous document, so it has to be dropped with it. Results are
    // kept, because they belong to idents and not to the document.
    m_indexed = false;
    m_items.clear();
    m_globals.clear();
}

void CPageQA::Index() const
{
    // With no quiz loaded nothing is marked as done, so the index is still made once there is one.
    if (m_indexed || !m_loaded) return;
    m_indexed = true;
    // keyed by the attribute's value: an ident may hold quotes or any other character
    XmlNodeList items = m_quiz.SelectNodes(u"//item");
    for (long i = 0; i < items.GetLength(); ++i) {
        XmlNode n = items.GetItem(i);
        m_items.try_emplace(n.GetAttribute(u"ident"), n);
    }
    XmlNodeList entries = m_quiz.SelectNodes(u"//global/feedback");
    for (long i = 0; i < entries.GetLength(); ++i) {
        XmlNode n = entries.GetItem(i);
        m_globals.try_emplace(n.GetAttribute(u"ident"), n);
    }
}

bool CPageQA::LoadQuizXml(IHTMLDocument2* document, const char16_t* ident)
{
    CComPtr<IHTMLElementCollection> all = HtmlDocumentGetAll(document);
    // The quiz element is sought by the name "xmlQA", then by "XML" plus the ident, and last as
    // the first "xml" element of the page.
    CComPtr<IHTMLElement> element = HtmlCollectionNamedItem(all, u"xmlQA", 0);
    if (!element && ident) element = HtmlCollectionNamedItem(all, u"XML" + CString(ident), 0);
    CComPtr<IHTMLElementCollection> islands = GetTaggedElements(all, u"xml");
    if (!element) element = HtmlCollectionItem(islands, 0);

    if (element) {
        const CString src = HtmlGetAttribute(element, u"src", 2);
        if (GetElementTagName(element) == u"XML" && src.IsEmpty()) {
            // an inline island: the browser's DOM is not its document, the page's source is
            long n = 0;
            // The element's position among the "xml" elements is its index in the page source. If
            // it is not among them, n ends equal to count and the source is not read.
            const long count = HtmlCollectionLength(islands);
            while (n < count && HtmlCollectionItem(islands, n) != element) ++n;
            const CString url = GetDocumentUrl(document);
            CString source, island;
            if (n < count && Source().readSource(url, source) && FindDataIslandText(source, static_cast<int>(n), island)) {
                XmlDocument doc;
                doc.Create();
                doc.SetAsync(false);
                m_sourcePath = url;
                if (doc.LoadXml(island)) {
                    SetQuizDocument(doc);
                } else {
                    // A broken inline island ends the load here, without trying the path kept from
                    // earlier.
                    AfxMessageBox(doc.GetParseError().GetReason().GetString(), MB_OK);
                    return false;
                }
            }
        } else if (!src.IsEmpty()) {
            const CString address = PageFolder(document) + src;
            // The path is recorded only when the load worked, so after a failure the line below
            // can still try the earlier one.
            if (LoadFile(address)) m_sourcePath = address;
        }
    }
    // Covers a page without a usable quiz element when the path is already known, for example from
    // a restored score database.
    if (!m_loaded && !m_sourcePath.IsEmpty()) LoadFile(m_sourcePath);
    return m_loaded;
}

XmlNode CPageQA::FindGlobalEntry(const CString& ident) const
{
    Index();
    auto it = m_globals.find(ident);
    return it == m_globals.end() ? XmlNode() : it->second;
}

void CPageQA::FindGlobalFeedback(const CString& ident, CString& text, CString& cls) const
{
    // Both outputs are set in either case, so an unknown ident clears what the caller had in them.
    XmlNode e = FindGlobalEntry(ident);
    text = e.IsNull() ? CString() : e.GetText();
    cls = e.IsNull() ? CString() : e.GetAttribute(u"class");
}

CString CPageQA::GetGlobalFeedbackText(const CString& name) const
{
    // Drops the leading "#", since the index holds bare idents.
    XmlNode e = FindGlobalEntry(name.Mid(1));
    return e.IsNull() ? CString() : e.GetText();
}

// The caller owns the returned item. Null means an empty or unknown ident, no loaded quiz, or a
// type that CreateItemQA does not make.
CItemQA* CPageQA::CreateItem(const CString& ident)
{
    if (ident.IsEmpty() || !m_loaded) return nullptr;
    Index();
    auto it = m_items.find(ident);
    if (it == m_items.end()) return nullptr;
    XmlNode node = it->second;
    CItemQA* item = CreateItemQA(node.GetAttributeInt(u"type", 0));
    if (!item) return nullptr;
    XmlArchive ar(false, node);
    item->ExchangeXml(ar);
    return item;
}

bool CPageQA::EvaluateItem(IHTMLDocument2* document, const CString& ident)
{
    std::unique_ptr<CItemQA> item(CreateItem(ident));
    if (!item) {
        Message(IDS_QA_NO_RECORD);
        return false;
    }
    auto fresh = std::make_unique<CResultQA>(ident, item->m_type);
    // When the answers cannot be read, the fresh result is dropped and the stored one stays as it
    // was.
    if (!item->ReadAnswersFromForm(document, *fresh)) return false;
    const int score = item->EvaluateConditions(*this, document, *fresh);
    // With a full score of 5, a first evaluation scoring 2 stores retries 1, a second scoring 5
    // stores 2, and a third leaves it at 2 because the old score was already full.
    if (CResultQA* old = FindResult(ident)) {
        // evaluations count up to and with the first one that reaches the full score
        fresh->m_retries = old->m_score == item->m_score ? old->m_retries : old->m_retries + 1;
        fresh->m_score = score;
        // This deletes old, so its score and retries have to be read before.
        SetResult(fresh.release());
        return true;
    }
    fresh->m_score = score;
    fresh->m_retries = 1;
    if (fresh->HasAnswers()) SetResult(fresh.release());  // an item never answered leaves no result
    return true;
}

bool CPageQA::EvaluateForm(IHTMLDocument2* document, IHTMLElement* element)
{
    CComPtr<IHTMLFormElement> form;
    // The element may come from a lookup by name, so it is first checked to be a form.
    if (element) element->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(&form));
    const CString name = GetFormName(element);
    if (!form || name.IsEmpty()) return false;
    // The outcome is not passed on: true means only that a named form was found, even if its item
    // had no record.
    EvaluateItem(document, name);
    return true;
}

// Without an ident, the forms are evaluated in turn and the first one lacking a name stops the
// run; results stored before it remain. With an ident, only matching forms are evaluated.
bool CPageQA::Evaluate(IHTMLDocument2* document, const char16_t* ident)
{
    if (!m_loaded && !LoadQuizXml(document, ident)) return false;
    CComPtr<IHTMLElementCollection> forms = HtmlDocumentGetForms(document);
    if (!forms) {
        Message(IDS_QA_NO_FORM);
        return false;
    }
    bool evaluated = false;
    const long count = HtmlCollectionLength(forms);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> form = HtmlCollectionItem(forms, i);
        if (!form) continue;
        if (!ident) {
            if (!EvaluateForm(document, form)) {
                Message(IDS_QA_NO_FORM);
                return false;
            }
            evaluated = true;
            continue;
        }
        CComPtr<IHTMLElement> parent = HtmlGetParentElement(form);
        // A form directly inside a DIV is matched by the DIV's id, and its own name gives the
        // item.
        if (parent && GetElementTagName(parent) == u"DIV") {
            const CString name = GetFormName(form);
            if (GetElementId(parent) == ident && !name.IsEmpty()) {
                EvaluateItem(document, name);
                evaluated = true;
            }
        } else {
            const CString id = GetElementId(form);
            // Elsewhere the form's id must begin with "F" and contain the ident; what follows the
            // "F" is the item. For ident "q1", form id "Fq1" evaluates item "q1".
            if (id.Find(ident) >= 0 && id.Find(u'F') == 0) {
                EvaluateItem(document, id.Mid(1));
                evaluated = true;
            }
        }
    }
    if (!evaluated && ident) {
        // If neither layout matched, the ident is tried as the form's own name or id.
        if (CComPtr<IHTMLElement> form = HtmlCollectionNamedItem(forms, ident, 0)) evaluated = EvaluateForm(document, form);
    }
    if (!evaluated) {
        Message(IDS_QA_NO_FORM);
        return false;
    }
    return true;
}

bool CPageQA::LoadAndEvaluate(IHTMLDocument2* document, const char16_t* ident, const char16_t* quizPath)
{
    if (!ident) throw CInvalidArgException();
    if (quizPath && *quizPath) {
        // A given quiz file is taken relative to the page's folder and loaded even if a quiz is
        // already held. Evaluate then finds it loaded and does not search the page.
        if (!LoadFile(PageFolder(document) + quizPath)) return false;
    } else if (!LoadQuizXml(document, ident)) {
        return false;
    }
    return Evaluate(document, ident);
}

bool CPageQA::ProcessForms(IHTMLDocument2* document)
{
    if (!m_loaded && !LoadQuizXml(document, nullptr)) return false;
    CComPtr<IHTMLElementCollection> forms = HtmlDocumentGetForms(document);
    // A page without forms has nothing to restore, which counts as success.
    if (!forms) return true;
    const long count = HtmlCollectionLength(forms);
    for (long i = 0; i < count; ++i) {
        CComPtr<IHTMLElement> form = HtmlCollectionItem(forms, i);
        if (!form) return false;
        const CString name = GetFormName(form);
        // The result is ignored, so a named form that is no quiz item does not stop the others.
        if (!name.IsEmpty()) RestoreItem(document, name);
    }
    return true;
}

bool CPageQA::RestoreItem(IHTMLDocument2* document, const CString& ident)
{
    std::unique_ptr<CItemQA> item(CreateItem(ident));
    if (!item) return false;
    // An item without a stored result is left as the page shows it, and the call still succeeds.
    if (CResultQA* result = FindResult(ident)) item->RestoreAnswers(document, *result);
    return true;
}

CString CPageQA::BuildScoreXml()
{
    XmlDocument doc;
    doc.Create();
    doc.SetAsync(false);
    doc.SetProperty(u"SelectionLanguage", CComVariant(u"XPath"));
    // The XML declaration has to come before the root element.
    doc.AppendChild(doc.CreateProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"utf-8\""));
    XmlElement score = doc.CreateElement(u"score");
    score.SetAttribute(u"src", m_sourcePath);
    // The results are appended to the node that AppendChild returns, which is the one in the
    // document.
    XmlNode root = doc.AppendChild(score.AsNode());
    for (const auto& [ident, result] : m_results) result->WriteXml(root);
    return doc.GetXml();
}
