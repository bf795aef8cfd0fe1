// Sets values in the registry hives through the program's own registry, so that a script can seed
// a setting without disturbing the others (the hive's lock and atomic write apply as they do for
// the program). Used by the run script and the end-to-end tests.
#include "platform/registry/registry.h"
#include "platform/win32/codepage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes one or more values under a single registry key, taken from the command line. ParseValue
// turns each argument into a name, a type and the raw bytes to store; main collects them all, then
// opens the key once and writes them in the order given. Exit status 2 means the arguments were
// refused before the registry was touched, 1 that opening or writing failed.
void Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s HKCU|HKLM KEY NAME=TYPE:VALUE...\n"
                 "TYPE: sz (text), expand_sz (text), dword (decimal or 0x hexadecimal); KEY below the root,\n"
                 "parts joined by '\\'. Each value is set as given; other values and keys stay as they are.\n",
                 self);
}

struct Value {
    std::u16string name;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// On failure why holds the reason and v may be partly filled, so the caller has to drop it.
bool ParseValue(const std::string& arg, Value& v, std::string& why)
{
    // The name ends at the first '=' and the type at the first ':' after it, so the text may
    // contain both: A=sz:x=y:z stores x=y:z under A.
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        why = "expected NAME=TYPE:VALUE";
        return false;
    }
    const std::size_t colon = arg.find(':', eq + 1);
    if (colon == std::string::npos) {
        why = "expected a type before ':'";
        return false;
    }
    v.name = win32::Utf8ToUtf16(arg.substr(0, eq));
    const std::string type = arg.substr(eq + 1, colon - eq - 1);
    const std::string text = arg.substr(colon + 1);
    if (type == "sz" || type == "expand_sz") {
        v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        std::u16string wide = win32::Utf8ToUtf16(text);
        wide.push_back(u'\0');  // stored with its terminating zero
        const auto* bytes = reinterpret_cast<const BYTE*>(wide.data());
        // The size is in bytes, not characters: two letters and the zero give 6.
        v.data.assign(bytes, bytes + wide.size() * sizeof(char16_t));
        return true;
    }
    if (type == "dword") {
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it, so an older error would be taken
        // for its own.
        errno = 0;
        // Base 0 lets the prefix decide: 16 and 0x10 give the same number.
        const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
        // strtoull accepts a minus sign and wraps the result, so it is refused by hand. *end
        // catches trailing characters, and the last test catches numbers that fit 64 bits but not
        // 32.
        if (text.empty() || text[0] == '-' || errno || *end || n > 0xFFFFFFFFull) {
            why = "not a 32-bit number: " + text;
            return false;
        }
        const DWORD d = static_cast<DWORD>(n);
        const auto* bytes = reinterpret_cast<const BYTE*>(&d);
        v.type = REG_DWORD;
        v.data.assign(bytes, bytes + sizeof d);
        return true;
    }
    why = "unknown type " + type;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        Usage(argv[0]);
        return 2;
    }
    HKEY root = nullptr;
    if (!std::strcmp(argv[1], "HKCU") || !std::strcmp(argv[1], "HKEY_CURRENT_USER"))
        root = HKEY_CURRENT_USER;
    else if (!std::strcmp(argv[1], "HKLM") || !std::strcmp(argv[1], "HKEY_LOCAL_MACHINE"))
        root = HKEY_LOCAL_MACHINE;
    else {
        Usage(argv[0]);
        return 2;
    }
    // every value is checked before any is written, so a typing error leaves the hive as it was
    std::vector<Value> values;
    for (int i = 3; i < argc; ++i) {
        Value v;
        std::string why;
        if (!ParseValue(argv[i], v, why)) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[i], why.c_str());
            return 2;
        }
        values.push_back(std::move(v));
    }
    const std::u16string path = win32::Utf8ToUtf16(argv[2]);
    HKEY key = nullptr;
    LSTATUS r = win32::RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                      &key, nullptr);
    if (r != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: cannot open %s\\%s for writing (error %ld)\n", argv[0], argv[1], argv[2],
                     static_cast<long>(r));
        return 1;
    }
    int status = 0;
    for (const Value& v : values) {
        r = win32::RegSetValueEx(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        if (r != ERROR_SUCCESS) {
            std::fprintf(stderr, "%s: cannot set \"%s\" in %s\\%s (error %ld)\n", argv[0],
                         win32::Utf16ToUtf8(v.name).c_str(), argv[1], argv[2], static_cast<long>(r));
            status = 1;
            // Values written before the failing one stay set. Leaving the loop instead of
            // returning lets the key be closed below.
            break;
        }
    }
    win32::RegCloseKey(key);
    return status;
}
