/*
 * Checks how a line is split into fields and joined again, and how system error codes become text.
 * Parse cuts at the separator up to the first line end, GetInt and GetString read single fields
 * with a fallback, and Join escapes separators so that its result parses back to equal fields. The
 * string loader is shared state, set and reset within one test, while the last error code belongs
 * to the calling thread.
 */
#include "framework/lineparser.h"
#include "platform/win32/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

TEST(LineParser, ParseTable)
{
    struct Case
    {
        const char16_t* text;
        char16_t sep;
        std::vector<std::u16string> fields;
    };
    // A backslash counts as an escape only right before the separator, so paths keep theirs.
    // Blanks and tabs are skipped at the start of a field only. A separator at the end still opens
    // an empty field, but empty text or a leading line break gives no field at all.
    const Case cases[] = {
        {u"a, b", u',', {u"a", u"b"}},
        {u"a,,b", u',', {u"a", u"", u"b"}},
        {u"a,", u',', {u"a", u""}},
        {u"a, ", u',', {u"a", u""}},
        {u"x\\,y,z", u',', {u"x,y", u"z"}},
        {u"  a\tb", u',', {u"a\tb"}},
        {u"a,b\r\nc", u',', {u"a", u"b"}},
        {u"a,\r\nc", u',', {u"a", u""}},
        {u"\r\na,b", u',', {}},
        {u"", u',', {}},
        {u"a b ,c", u',', {u"a b ", u"c"}},  // trailing blanks stay
        {u"C:\\dir\\file;next", u';', {u"C:\\dir\\file", u"next"}},
        {u"host:8080", u':', {u"host", u"8080"}},
        {u"\t x", u',', {u"x"}},
    };
    for (const auto& c : cases) {
        CLineParser p;
        // Parse succeeds exactly when it found a field, so an empty expected list stands for a
        // false result.
        EXPECT_EQ(p.Parse(c.text, c.sep), !c.fields.empty()) << CString(c.text);
        std::vector<std::u16string> got;
        for (const auto& f : p) got.push_back(f.str());
        EXPECT_EQ(got, c.fields) << CString(c.text);
    }
    // a new parse replaces the fields
    CLineParser p(u"a,b,c", u',');
    EXPECT_EQ(p.GetSize(), 3);
    p.Parse(u"d", u',');
    EXPECT_EQ(p.GetSize(), 1);
}

TEST(LineParser, FieldsAndDefaults)
{
    // GetInt reads leading digits and stops at the first other character: "12abc" gives 12 and "x"
    // gives 0. The default is used only for an empty field or an index out of range, and a number
    // too large for int stops at the maximum.
    CLineParser p(u"12abc,,-7, +42, x, 99999999999", u',');
    EXPECT_EQ(p.GetInt(0, -1), 12);
    EXPECT_EQ(p.GetInt(1, -1), -1);  // empty field
    EXPECT_EQ(p.GetInt(2, -1), -7);
    EXPECT_EQ(p.GetInt(3, -1), 42);
    EXPECT_EQ(p.GetInt(4, -1), 0);  // not a number, but not empty
    EXPECT_EQ(p.GetInt(5, -1), 2147483647);
    EXPECT_EQ(p.GetInt(6, -1), -1);  // past the end
    EXPECT_EQ(p.GetInt(-1, -1), -1);
    EXPECT_EQ(p.GetString(0, u"d"), u"12abc");
    EXPECT_EQ(p.GetString(1, u"d"), u"d");
    EXPECT_EQ(p.GetString(9, u"d"), u"d");
    EXPECT_EQ(p.GetString(9), u"");
}

TEST(LineParser, JoinGivesTheTextBack)
{
    CLineParser p(u"x\\,y,z", u',');
    EXPECT_EQ(p.Join(u','), u"x\\,y,z");
    CLineParser q;
    q.Add(u"a;b");
    q.Add(u"");
    q.Add(u"c\\d");
    // Only the separator gets a backslash; the one in "c\d" is not doubled, because Parse leaves
    // it alone as well.
    EXPECT_EQ(q.Join(u';'), u"a\\;b;;c\\d");
    CLineParser back(q.Join(u';'), u';');
    EXPECT_EQ(back, q);

    // the fields of a string resource
    CString::SetStringLoader([](UINT id, CString& out) -> BOOL {
        out = id == 7 ? u"one|two" : u"";
        return !out.IsEmpty();
    });
    CLineParser r(7, u'|');
    EXPECT_EQ(r.GetString(1), u"two");
    CLineParser none(8, u'|');
    EXPECT_TRUE(none.IsEmpty());
    CString::SetStringLoader(nullptr);
}

TEST(SysErrorMessage, TextsOfCodes)
{
    EXPECT_EQ(CSysErrorMessage(ERROR_FILE_NOT_FOUND).GetText(), u"The system cannot find the file specified.");
    EXPECT_EQ(CSysErrorMessage(ERROR_ACCESS_DENIED).GetText(), u"Access is denied.");
    // An HRESULT that wraps a Win32 code gives that code's text: 0x80070005 holds 5,
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(CSysErrorMessage(static_cast<DWORD>(E_ACCESSDENIED)).GetText(), u"Access is denied.");
    EXPECT_EQ(CSysErrorMessage(static_cast<DWORD>(E_FAIL)).GetText(), u"Unspecified error");
    EXPECT_EQ(CSysErrorMessage(0xDEAD).GetText(), u"");

    // every code the platform reports has a text of one line
    const DWORD codes[] = {ERROR_SUCCESS,         ERROR_PATH_NOT_FOUND,  ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY,
                           ERROR_INVALID_DATA,    ERROR_WRITE_FAULT,     ERROR_READ_FAULT,     ERROR_SHARING_VIOLATION,
                           ERROR_HANDLE_EOF,      ERROR_NOT_SUPPORTED,   ERROR_FILE_EXISTS,    ERROR_INVALID_PARAMETER,
                           ERROR_DISK_FULL,       ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND,
                           ERROR_PROC_NOT_FOUND,  ERROR_ALREADY_EXISTS,  ERROR_MORE_DATA,      ERROR_NO_MORE_ITEMS,
                           ERROR_TIMEOUT,         ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
                           ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND, ERROR_BADKEY, ERROR_CANTOPEN,
                           ERROR_CANTREAD,        ERROR_CANTWRITE,       ERROR_KEY_DELETED,    ERROR_DATATYPE_MISMATCH};
    for (DWORD code : codes) {
        CString text = CSysErrorMessage(code).GetText();
        EXPECT_FALSE(text.IsEmpty()) << code;
        EXPECT_EQ(text.Find(u'\n'), -1) << code;
    }
}

TEST(SysErrorMessage, ErrnoAndLastError)
{
    EXPECT_EQ(win32::ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32::ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
    EXPECT_EQ(win32::ErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
    EXPECT_EQ(win32::ErrorFromErrno(EEXIST), ERROR_FILE_EXISTS);
    // an errno without a platform code keeps its own text
    DWORD code = win32::ErrorFromErrno(EHOSTUNREACH);
    // The flag marks the value as a wrapped errno, which keeps it apart from the platform's own
    // codes when the text is looked up.
    EXPECT_EQ(code & win32::ERROR_ERRNO_FLAG, win32::ERROR_ERRNO_FLAG);
    EXPECT_EQ(CSysErrorMessage(code).GetText(), CString(std::strerror(EHOSTUNREACH)));

    win32::SetLastError(ERROR_INVALID_NAME);
    CSysErrorMessage last;
    EXPECT_EQ(last.GetCode(), ERROR_INVALID_NAME);
    // The new thread starts with ERROR_SUCCESS although this one has just set another code. The
    // join makes the check finish inside the test.
    std::thread([] { EXPECT_EQ(win32::GetLastError(), ERROR_SUCCESS); }).join();  // per thread
}
