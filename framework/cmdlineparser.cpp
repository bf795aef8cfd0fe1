/*
 * Turns a program's arguments into switches and parameters in two passes. Collect first gathers
 * the arguments, replacing each "@file" with the tokens of that file; Process then walks the
 * finished list and calls the virtual handlers, and OnEnd runs once everything has succeeded.
 * CCommandLineInfo supplies the handlers that turn the known switches into a shell command and
 * flags and keep the rest by name. A response file may be UTF-16, ASCII, UTF-8 or text in the ANSI
 * code page, and is decoded before or while it is split.
 */
#include "framework/cmdlineparser.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/codepage.h"
#include "platform/win32/textunicode.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

// True until a switch for DDE, embedding or automation clears it; nothing in the parser sets it
// back.
std::atomic<bool> g_userCtrl{true};

// Tab, line feed, vertical tab, form feed, carriage return and space.
bool IsBlank(char16_t c) { return (c >= 9 && c <= 13) || c == 32; }

// Switch names are ASCII, so folding ASCII letters is enough to compare them without case.
bool SameSwitch(std::u16string_view a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    // Both names must end together: "p" against "pt" stops at i = 1 with 't' left over, so it is
    // no match.
    return i == a.size() && !b[i];
}

}  // namespace

void AfxOleSetUserCtrl(bool userCtrl) { g_userCtrl = userCtrl; }
bool AfxOleGetUserCtrl() { return g_userCtrl; }

char16_t* MultiByteToWideAlloc(const char* text, UINT codePage)
{
    if (!text) return nullptr;
    std::u16string w = codePage == win32::CP_UTF8 ? win32::Utf8ToUtf16(text) : win32::CodePageToUtf16(text, codePage);
    auto* out = new char16_t[w.size() + 1];
    std::memcpy(out, w.data(), w.size() * sizeof(char16_t));
    out[w.size()] = 0;
    return out;
}

namespace {

// The tokens of a response text, each handed to emit(first, length); false at an open quote.
// Char is char16_t, or unsigned char for ASCII text.
template <class Char, class Emit>
bool ForEachToken(const Char* t, size_t n, Emit&& emit)
{
    size_t i = 0;
    // a quoted token runs to the next quote on the same line
    auto quoted = [&]() -> bool {
        ++i;  // the opening quote
        // A quoted token may be empty: "" is emitted with length 0. Blanks and semicolons inside
        // the quotes belong to the token.
        size_t start = i;
        while (i < n && t[i] != u'"' && t[i] != u'\n') ++i;
        if (i >= n || t[i] != u'"') return false;
        emit(t + start, i - start);
        ++i;
        return true;
    };
    while (i < n) {
        while (i < n && IsBlank(t[i])) ++i;
        if (i >= n) break;
        // A semicolon starts a comment only where a token could start, and the comment runs to the
        // line end. In a;b it is part of the token.
        if (t[i] == u';') {
            while (i < n && t[i] != u'\n') ++i;
            continue;
        }
        if (t[i] == u'"') {
            if (!quoted()) return false;
            continue;
        }
        size_t start = i;
        while (i < n && !IsBlank(t[i]) && t[i] != u'"') ++i;
        if (i > start) emit(t + start, i - start);
        // A quote ends the word before it and starts a token of its own: ab"c d"e gives the three
        // tokens ab, c d and e.
        if (i < n && t[i] == u'"') {
            if (!quoted()) return false;
        }
    }
    return true;
}

// Counts first, so that an open quote adds nothing and the arguments are stored without the
// copies of a growing array (a response file can hold many thousands).
template <class Char>
bool Tokenize(const Char* t, size_t n, std::vector<CString>& out)
{
    size_t count = 0;
    // This pass checks the quotes of the whole text, so the second pass cannot fail and its result
    // is not looked at.
    if (!ForEachToken(t, n, [&](const Char*, size_t) { ++count; })) return false;
    out.reserve(out.size() + count);
    ForEachToken(t, n, [&](const Char* first, size_t length) {
        if constexpr (std::is_same_v<Char, char16_t>) {
            out.emplace_back(std::u16string_view(first, length));
        } else {
            std::u16string w(length, u'\0');
            // Only ASCII text comes here as bytes, so widening each byte gives the right UTF-16
            // unit.
            for (size_t k = 0; k < length; ++k) w[k] = first[k];
            out.emplace_back(std::move(w));
        }
    });
    return true;
}

}  // namespace

bool TokenizeResponseText(std::u16string_view t, std::vector<CString>& out)
{
    return Tokenize(t.data(), t.size(), out);
}

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const BYTE* b, size_t n)
{
    for (size_t i = 0; i < n;) {
        const BYTE c = b[i];
        // The leading bits of the first byte give the length of the sequence; 0 marks a stray
        // continuation byte or an invalid lead byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // The least code point that needs each length, indexed by the length. C0 80 decodes to 0,
        // below the 0x80 of two bytes, and is refused as overlong.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// False when the file cannot be read or its text has an open quote. The arguments are added to
// the end of out.
bool ReadResponseFile(const CString& path, std::vector<CString>& out)
{
    std::vector<BYTE> bytes;
    try {
        CFile f(path, CFile::modeRead | CFile::shareDenyWrite);
        ULONGLONG len = f.GetLength();
        if (len > 64u * 1024 * 1024) return false;  // no command line is this long
        // Two zero bytes are kept behind the data, so the search for the first zero below ends
        // even in a file without one.
        bytes.resize(static_cast<size_t>(len) + 2, 0);
        UINT got = f.Read(bytes.data(), static_cast<UINT>(len));
        // Read may return fewer bytes than the length promised; the buffer is cut to what came,
        // plus the two zeros.
        bytes.resize(got + 2);
        bytes[got] = bytes[got + 1] = 0;
    } catch (const CException&) {
        return false;
    }
    const int size = static_cast<int>(bytes.size() - 2);
    if (win32::IsTextUnicode(bytes.data(), size, nullptr)) {
        // The byte pairs are joined low byte first, and an odd last byte is dropped.
        std::u16string text(static_cast<size_t>(size / 2), u'\0');
        for (size_t k = 0; k < text.size(); ++k)
            text[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        std::u16string_view t(text);
        if (!t.empty() && t[0] == 0xFEFF) t.remove_prefix(1);  // the byte-order mark is no argument
        return Tokenize(t.data(), t.size(), out);
    }
    // the text runs up to the first zero, as the text of MultiByteToWideAlloc
    size_t n = 0;
    bool ascii = true;
    for (; bytes[n]; ++n) ascii = ascii && bytes[n] < 0x80;
    // ASCII is the same in every ANSI page: its tokens are read from the bytes themselves
    if (ascii) return Tokenize(bytes.data(), n, out);
    // UTF-8, with or without its byte-order mark, is what editors here write; a text that is not
    // well-formed UTF-8 is of the ANSI page
    const BYTE* start = bytes.data();
    const bool marked = n >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF;
    if (marked) {
        start += 3;
        n -= 3;
    }
    // A mark settles the matter without a check. The ANSI branch is reached only without a mark,
    // so reading from the start of the buffer there loses nothing.
    std::u16string text = marked || IsWellFormedUtf8(start, n)
                              ? win32::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(start), n))
                              : win32::CodePageToUtf16(reinterpret_cast<const char*>(bytes.data()), win32::CP_ACP);
    return Tokenize(text.data(), text.size(), out);
}

}  // namespace

bool CCommandLineParser::Collect(const char16_t* const* argv, int argc)
{
    // Each parse starts with an empty argument list. Only the arguments of argv are tested for
    // '@'; a token such as @more inside a response file is stored as it stands.
    m_args.RemoveAll();
    for (int k = 1; k < argc; ++k) {
        const char16_t* a = argv[k] ? argv[k] : u"";
        if (a[0] == u'@') {
            // straight into the arguments; a file that fails adds none
            std::vector<CString>& args = m_args.vec();
            const size_t before = args.size();
            if (!ReadResponseFile(CString(a + 1), args)) {
                args.resize(before);
                return false;
            }
        } else {
            m_args.Add(CString(a));
        }
    }
    return true;
}

bool CCommandLineParser::Process()
{
    const CommandLineSwitch* table = GetSwitchTable();
    const INT_PTR count = m_args.GetSize();
    for (INT_PTR k = 0; k < count; ++k) {
        const CString& arg = m_args[k];
        // An empty argument counts as a parameter, and so does any text that starts with neither
        // sign. A path that begins with '/' is therefore read as a switch.
        if (arg.IsEmpty() || (arg[0] != u'/' && arg[0] != u'-')) {
            OnParameter(arg);
            continue;
        }
        // Set before the handlers run, because CCommandLineInfo::OnSwitch uses it as the key for
        // the switches it stores.
        m_currentSwitch = arg.Mid(1);
        const CommandLineSwitch* hit = nullptr;
        // The first match in the table wins, and a null table matches nothing.
        for (const CommandLineSwitch* s = table; s && s->name; ++s)
            if (SameSwitch(m_currentSwitch.str(), s->name)) {
                hit = s;
                break;
            }
        if (!hit) {
            OnUnknownSwitch(arg);
            return false;
        }
        CString parameter;
        if (hit->takesParameter) {
            if (k + 1 >= count) {
                OnMissingParameter(arg);
                return false;
            }
            // The next argument is taken whatever it looks like, even with a leading '/' or '-',
            // and the loop then skips it: /lang /p gives lang the value "/p".
            parameter = m_args[++k];
        }
        if (!OnSwitch(hit->id, parameter)) return false;
    }
    return true;
}

bool CCommandLineParser::Parse(const char16_t* const* argv, int argc)
{
    // A bad response file stops the parse before any handler has been called.
    if (!Collect(argv, argc)) return false;
    if (!Process()) return false;
    return OnEnd();
}

bool CCommandLineParser::Parse(const std::vector<CString>& argv)
{
    std::vector<const char16_t*> p;
    // The pointers lead into the caller's strings, which must stay unchanged during the call. The
    // first element is skipped here too, as the program name.
    for (auto& a : argv) p.push_back(a.GetString());
    return Parse(p.data(), static_cast<int>(p.size()));
}

const CommandLineSwitch* CCommandLineInfo::DefaultTable()
{
    // Several names share one effect, such as Register and Regserver. The ids must agree with the
    // cases of OnSwitch; 114 to 116 have no case there and end up in m_switches.
    static const CommandLineSwitch table[] = {
        {u"pt", 100, false},
        {u"p", 101, false},
        {u"Register", 102, false},
        {u"Regserver", 103, false},
        {u"RegisterPerUser", 104, false},
        {u"RegserverPerUser", 105, false},
        {u"Unregister", 106, false},
        {u"Unregserver", 107, false},
        {u"UnregisterPerUser", 108, false},
        {u"UnregserverPerUser", 109, false},
        {u"dde", 110, false},
        {u"Embedding", 111, false},
        {u"Automation", 112, false},
        {u"nologo", 113, false},
        {u"preview", 114, true},
        {u"debug", 115, false},
        {u"lang", 116, true},
        {nullptr, 0, false},
    };
    return table;
}

const CommandLineSwitch* CCommandLineInfo::ApplicationTable()
{
    // None of these ids has a case in OnSwitch, so all of them are stored by name. With this table
    // /p or /Embedding is an unknown switch and ends the parse.
    static const CommandLineSwitch table[] = {
        {u"preview", 114, true},
        {u"debug", 115, false},
        {u"lang", 116, true},
        {u"forcelogin", 1000, false},
        {nullptr, 0, false},
    };
    return table;
}

bool CCommandLineInfo::OnSwitch(int id, const CString& parameter)
{
    switch (id) {
    case 100: m_nShellCommand = FilePrintTo; break;
    case 101: m_nShellCommand = FilePrint; break;
    case 102:
    case 103: m_nShellCommand = AppRegister; break;
    case 104:
    case 105:
        m_nShellCommand = AppRegister;
        m_bRegisterPerUser = true;
        break;
    case 106:
    case 107: m_nShellCommand = AppUnregister; break;
    case 108:
    case 109:
        m_nShellCommand = AppUnregister;
        m_bRegisterPerUser = true;
        break;
    case 110:
        AfxOleSetUserCtrl(false);
        m_nShellCommand = FileDDE;
        break;
    case 111:
        AfxOleSetUserCtrl(false);
        m_bRunEmbedded = true;
        m_bShowSplash = false;
        break;
    case 112:
        AfxOleSetUserCtrl(false);
        m_bRunAutomated = true;
        m_bShowSplash = false;
        break;
    case 113: m_bShowSplash = false; break;
    // The key keeps the case the user typed, so /Lang de is stored under "Lang". Repeating the
    // same spelling replaces the earlier value.
    default: m_switches.SetAt(m_currentSwitch, parameter); break;
    }
    return true;
}

void CCommandLineInfo::OnParameter(const CString& argument)
{
    // The first parameter is the file. Later ones count only once /pt has been seen, filling
    // printer, driver and port in that order: /pt a.txt P D O sets all four. Anything beyond these
    // is ignored, and so is a second parameter without /pt.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = argument;
    } else if (m_nShellCommand == FilePrintTo) {
        if (m_strPrinterName.IsEmpty()) m_strPrinterName = argument;
        else if (m_strDriverName.IsEmpty()) m_strDriverName = argument;
        else if (m_strPortName.IsEmpty()) m_strPortName = argument;
    }
}

bool CCommandLineInfo::OnEnd()
{
    // A file name alone means opening it; a command chosen by a switch stays, so /p a.txt still
    // prints.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
    return true;
}
