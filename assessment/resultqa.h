#pragma once
// The answers and outcome of quiz items: one CResultRec per answer element of an item's form,
// one CResultQA per item. Both are archive objects; the score database stores them.
#include "framework/xmldocument.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/mshtml/dom_port.h"

#include <memory>
#include <vector>

class CResultRec : public CObject
{
    DECLARE_SERIAL(CResultRec)
public:
    CResultRec() = default;
    // answered: whether the value is not empty
    CResultRec(const CString& id, const CString& value);
    CResultRec(const CString& id, bool checked);
    CResultRec(const CString& id, const char16_t* value) : CResultRec(id, CString(value)) {}

    void SetChecked(bool checked);
    void SetIndex(int n);
    // Anything but exactly "0" counts as checked, the empty text too.
    bool IsChecked() const;
    bool IsNumber() const;
    // "3,5" and "3.5" both read 3.5; anything that is not a whole number reads 0.
    double GetNumber() const;
    // The value without trailing white space, its decimal point and comma swapped after the
    // leading number.
    CString NormalizeDecimal() const;

    void Serialize(CArchive& ar) override;
    void WriteXml(XmlNode& parent) const;

    CString m_id;
    CString m_value;
    bool m_answered = false;
};

class CResultQA : public CObject
{
    DECLARE_SERIAL(CResultQA)
public:
    CResultQA() = default;
    CResultQA(const CString& ident, int type) : m_type(type), m_ident(ident) {}
    ~CResultQA() override;

    CResultRec* FindRecord(const CString& id) const;
    // Null past the last record; a negative index throws CInvalidArgException.
    CResultRec* GetRecord(int i) const;
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    bool HasAnswers() const;
    // Takes ownership.
    void AddRecord(CResultRec* record) { m_records.push_back(record); }
    void ShowFeedback(IHTMLDocument2* document) const;

    void Serialize(CArchive& ar) override;
    void WriteXml(XmlNode& parent) const;

    int m_type = -1;
    CString m_ident;
    int m_score = 0;
    int m_retries = 0;
    CString m_text;
    CString m_class;
    std::vector<CResultRec*> m_records;  // owned

private:
    void DeleteRecords();
};
