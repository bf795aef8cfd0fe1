#pragma once
// Reader of the 32-bit resource file (.res), the form windres and rc write. Every size and offset
// is checked against the input; a damaged file is refused as a whole.
#include "platform/win32/types.h"

#include <span>
#include <string>
#include <vector>

namespace res {

// A resource type or name: a 16-bit ordinal or a string.
struct ResName
{
    bool isId = true;
    WORD id = 0;
    std::u16string text;

    static ResName Id(WORD v) { return ResName{true, v, {}}; }
    static ResName Str(std::u16string s) { return ResName{false, 0, std::move(s)}; }
    // The platform's pointer form: an integer resource (value up to 0xFFFF) is an ordinal,
    // "#123" is ordinal 123, anything else a name. Null gives ordinal 0.
    static ResName FromPointer(LPCTSTR p);
};

// Strings equal without regard to case; ids by value; a string never equals an id.
bool SameName(const ResName& a, const ResName& b);
// The enumeration order of the platform: strings first (case-insensitive), then ids ascending.
int CompareNames(const ResName& a, const ResName& b);

struct ResEntry
{
    ResName type;
    ResName name;
    WORD language = 0;
    WORD memoryFlags = 0;
    DWORD dataVersion = 0;
    DWORD version = 0;
    DWORD characteristics = 0;
    size_t dataOffset = 0;  // from the start of the file
    DWORD dataSize = 0;
};

// Parses the whole file. On success entries holds every resource in file order (the leading
// empty entry left out) and the result is true; on failure entries is empty and error says what
// is wrong and where.
bool ParseResFile(std::span<const BYTE> bytes, std::vector<ResEntry>& entries, std::string& error);

}  // namespace res
