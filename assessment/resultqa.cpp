/*
 * Holds the outcome of one quiz item: a record per answer with its text value, plus score, retries
 * and feedback. Records keep every answer as text, and numbers are read from it on demand,
 * accepting a decimal comma as well as a point. CResultQA owns its records and carries them
 * through the archive and into the results XML. In both Serialize methods the fields must be read
 * in the order they are written.
 */
#include "assessment/resultqa.h"

#include "assessment/htmlqa.h"
#include "framework/values.h"

#include <algorithm>
#include <string>

// VERSIONABLE_SCHEMA lets the archive pass an object of another schema number to Serialize, which
// asks for it with GetObjectSchema, instead of refusing it.
IMPLEMENT_SERIAL(CResultRec, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CResultQA, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of the longest real number at the start of s, as the run-time library reads one:
// leading white space, a sign, digits with one decimal point, an exponent with digits.
size_t LeadingNumber(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= 9 && s[i] <= 13))) ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "-" or "." alone give 0.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        // The exponent is taken only when digits follow: "3e-2" gives 4, but "3e" gives 1 and
        // leaves the "e" outside the number.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

}  // namespace

// An empty value counts as not answered.
CResultRec::CResultRec(const CString& id, const CString& value) : m_id(id), m_value(value), m_answered(!value.IsEmpty()) {}

CResultRec::CResultRec(const CString& id, bool checked) : m_id(id) { SetChecked(checked); }

void CResultRec::SetChecked(bool checked)
{
    m_value = checked ? u"1" : u"0";
    // An unchecked box holds "0" and is not an answer, so a form with nothing ticked does not make
    // HasAnswers true.
    m_answered = checked;
}

void CResultRec::SetIndex(int n)
{
    m_value.Format(u"%d", n);
    m_answered = true;
}

// Anything other than "0" counts as checked, an empty value included.
bool CResultRec::IsChecked() const { return !(m_value == u"0"); }

CString CResultRec::NormalizeDecimal() const
{
    std::u16string s = m_value.str();
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
    // Only the character that stops the number is changed. "3,5" stops at 1 and becomes "3.5";
    // ",5" stops at 0 and becomes ".5".
    size_t stop = LeadingNumber(s);
    if (stop < s.size()) {
        // A second point turns into a comma, so "1.5.2" becomes "1.5,2" and is still no number.
        if (s[stop] == u',') s[stop] = u'.';
        else if (s[stop] == u'.') s[stop] = u',';
    }
    return CString(std::move(s));
}

// Returns 0 for text that is not entirely a number and on overflow; IsNumber is needed to tell a
// real 0 from text.
double CResultRec::GetNumber() const
{
    // a short answer (the usual one) is normalised on the stack, as NormalizeDecimal does it
    std::u16string_view s = m_value.str();
    char16_t buf[64];
    // Up to 63 characters fit, leaving room for the terminating zero that ParseDouble needs.
    if (s.size() < std::size(buf)) {
        while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
        std::copy(s.begin(), s.end(), buf);
        buf[s.size()] = 0;
        const size_t stop = LeadingNumber(s);
        if (stop < s.size()) {
            if (buf[stop] == u',') buf[stop] = u'.';
            else if (buf[stop] == u'.') buf[stop] = u',';
        }
        double value = 0;
        bool overflow = false;
        const char16_t* end = ParseDouble(buf, value, overflow);
        // Text left after the number makes the whole answer invalid.
        if (overflow || !end || *end != 0) return 0;
        return value;
    }
    CString text = NormalizeDecimal();
    double value = 0;
    bool overflow = false;
    const char16_t* end = ParseDouble(text.GetString(), value, overflow);
    if (overflow || !end || *end != 0) return 0;
    return value;
}

bool CResultRec::IsNumber() const
{
    if (m_value.IsEmpty()) return false;
    CString text = NormalizeDecimal();
    // The number must span the whole text: "3,5" passes as "3.5", "3 m" does not. Only the form is
    // checked, not whether the value fits a double.
    return !text.IsEmpty() && LeadingNumber(text.str()) == static_cast<size_t>(text.GetLength());
}

void CResultRec::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_id << m_value << static_cast<BYTE>(m_answered ? 1 : 0);
    } else {
        ar.GetObjectSchema();  // any schema reads the same
        BYTE answered = 0;
        ar >> m_id >> m_value >> answered;
        m_answered = answered != 0;
    }
}

void CResultRec::WriteXml(XmlNode& parent) const
{
    XmlElement outcome = parent.GetOwnerDocument().CreateElement(u"outcome");
    outcome.SetAttribute(u"ident", m_id);
    outcome.SetAttribute(u"answered", m_answered ? u"1" : u"0");
    XmlNode node = outcome.AsNode();
    node.SetText(m_value);
    parent.AppendChild(node);
}

CResultQA::~CResultQA() { DeleteRecords(); }

void CResultQA::DeleteRecords()
{
    for (CResultRec* r : m_records) delete r;
    // Emptied as well as deleted, because loading fills the same list again.
    m_records.clear();
}

CResultRec* CResultQA::FindRecord(const CString& id) const
{
    for (CResultRec* r : m_records)
        if (r->m_id == id) return r;
    return nullptr;
}

CResultRec* CResultQA::GetRecord(int i) const
{
    // A negative index is a caller's error and throws, while one past the end gives null.
    if (i < 0) throw CInvalidArgException();
    return i < GetRecordCount() ? m_records[static_cast<size_t>(i)] : nullptr;
}

bool CResultQA::HasAnswers() const
{
    for (CResultRec* r : m_records)
        if (r->m_answered) return true;
    return false;
}

void CResultQA::ShowFeedback(IHTMLDocument2* document) const
{
    // The feedback goes to the element whose id is "H" plus the ident, "Hq1" for item "q1".
    SetElementContent(document, u"H" + m_ident, m_text, m_class.GetString());
}

void CResultQA::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_ident << m_text << m_class << static_cast<LONG>(m_score) << static_cast<LONG>(m_retries);
        ar.WriteCount(m_records.size());
        for (CResultRec* r : m_records) ar.WriteObject(r);
        return;
    }
    ar.GetObjectSchema();
    // The object may already hold records, which would otherwise be mixed with the loaded ones.
    DeleteRecords();
    // The type is not stored, so a loaded result does not know it.
    m_type = -1;
    LONG score = 0, retries = 0;
    ar >> m_ident >> m_text >> m_class >> score >> retries;
    m_score = score;
    m_retries = retries;  // all 32 bits: counts past 65535 come back whole
    const DWORD_PTR n = ar.ReadCount();
    ar.CheckCount(n, 1);
    // This limits only the memory set aside at once; with more than 4096 records the vector grows
    // as they are read.
    m_records.reserve(static_cast<size_t>(std::min<DWORD_PTR>(n, 4096)));  // a stored count is not trusted further
    for (DWORD_PTR i = 0; i < n; ++i) {
        CObject* o = ar.ReadObject(RUNTIME_CLASS(CResultRec));
        if (o) m_records.push_back(static_cast<CResultRec*>(o));
    }
}

void CResultQA::WriteXml(XmlNode& parent) const
{
    XmlDocument doc = parent.GetOwnerDocument();
    XmlElement item = doc.CreateElement(u"item");
    item.SetAttribute(u"ident", m_ident);
    item.SetAttributeInt(u"score", m_score);
    item.SetAttributeInt(u"retries", m_retries);
    // Children are added to the returned node. The item holds "outcomes" with one "outcome" per
    // record, followed by "feedback" with its class and text.
    XmlNode itemNode = parent.AppendChild(item.AsNode());
    XmlNode outcomes = itemNode.AppendChild(doc.CreateElement(u"outcomes").AsNode());
    for (CResultRec* r : m_records) r->WriteXml(outcomes);
    XmlElement feedback = doc.CreateElement(u"feedback");
    feedback.SetAttribute(u"class", m_class);
    XmlNode fb = feedback.AsNode();
    fb.SetText(m_text);
    itemNode.AppendChild(fb);
}
