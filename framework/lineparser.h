#pragma once
// Splits one line of text into fields at a separator and joins fields back; used for link
// arguments, lists kept in settings, paths and host names. The fields are the array elements.
#include "platform/mfc/collections.h"

class CLineParser : public CStringArray
{
public:
    CLineParser() = default;
    CLineParser(UINT stringId, char16_t separator);
    CLineParser(const CString& text, char16_t separator);

    // Replaces the fields by those of text, up to the first line end. A backslash right before
    // the separator stands for the separator itself. True when there is at least one field.
    bool Parse(const CString& text, char16_t separator);

    // The field, or the default when the index is past the end or the field is empty.
    CString GetString(INT_PTR index, const CString& defaultValue = CString()) const;
    // The field as a decimal integer (leading blanks, sign, digits up to the first other
    // character), or the default when the index is past the end or the field is empty.
    int GetInt(INT_PTR index, int defaultValue = 0) const;

    // The fields with the separator between them; a separator inside a field gets a backslash.
    CString Join(char16_t separator) const;

    CString m_strLineEnds = u"\r\n";  // parsing stops at any of these
};

// The system's message text for an error code, without the trailing line break.
class CSysErrorMessage
{
public:
    CSysErrorMessage();  // the calling thread's last error
    explicit CSysErrorMessage(DWORD code);

    DWORD GetCode() const { return m_dwCode; }
    const CString& GetText() const { return m_strText; }
    operator const char16_t*() const { return m_strText.GetString(); }

    DWORD m_dwCode;
    CString m_strText;
};
