/*
 * Checks the .res parser against bytes laid out by hand and against files from ResBuilder. The
 * golden file fixes the position of each field, and the damage tests change copies of it at known
 * offsets. A refused file must leave an error text and no entries. The truncation test tries every
 * shorter length of a two-entry file and works out from a full parse which lengths are legal. The
 * last test covers how resource names compare and how they are read from pointers.
 */
#include "platform/resources/resfile.h"

#include "platform/resources/tests/resbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

using res::ParseResFile;
using res::ResEntry;
using res::ResName;

namespace {

// Leading empty entry, then RCDATA id 7, language 0x0409, data "ABCDE" (5 bytes, padded to 8),
// version fields set; written out byte by byte.
const std::vector<BYTE> kGolden = {
    // empty entry: DataSize 0, HeaderSize 32, TYPE 0xFFFF 0, NAME 0xFFFF 0, 16 zero bytes
    0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // DataSize 5, HeaderSize 32
    0x05, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
    // TYPE 10 (RCDATA), NAME 7
    0xFF, 0xFF, 0x0A, 0x00, 0xFF, 0xFF, 0x07, 0x00,
    // DataVersion 0x11223344, MemoryFlags 0x1030, LanguageId 0x0409
    0x44, 0x33, 0x22, 0x11, 0x30, 0x10, 0x09, 0x04,
    // Version 2, Characteristics 3
    0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    // data and padding
    'A', 'B', 'C', 'D', 'E', 0x00, 0x00, 0x00,
};

}  // namespace

TEST(ResFile, ReadsGoldenFileFieldByField)
{
    std::vector<ResEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseResFile(kGolden, entries, error)) << error;
    // The leading empty entry is checked by the parser but not reported.
    ASSERT_EQ(entries.size(), 1u);
    const ResEntry& e = entries[0];
    EXPECT_TRUE(e.type.isId);
    EXPECT_EQ(e.type.id, 10);
    EXPECT_TRUE(e.name.isId);
    EXPECT_EQ(e.name.id, 7);
    EXPECT_EQ(e.dataVersion, 0x11223344u);
    EXPECT_EQ(e.memoryFlags, 0x1030);
    EXPECT_EQ(e.language, 0x0409);
    EXPECT_EQ(e.version, 2u);
    EXPECT_EQ(e.characteristics, 3u);
    // 32 bytes of leading entry and 32 bytes of header come before the data.
    EXPECT_EQ(e.dataOffset, 64u);
    EXPECT_EQ(e.dataSize, 5u);
}

TEST(ResFile, LastEntryMayEndWithoutPadding)
{
    // Drops the three padding bytes, so the file ends at 64 + 5 = 69.
    std::vector<BYTE> cut(kGolden.begin(), kGolden.end() - 3);
    std::vector<ResEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseResFile(cut, entries, error)) << error;
    EXPECT_EQ(entries.size(), 1u);
}

TEST(ResFile, StringNamesWithAlignment)
{
    // "AB" + terminator is 6 bytes, "XYZ" + terminator 8: 14 bytes of names need 2 of padding
    ResBuilder b;
    b.Entry(ResBuilder::Str(u"AB"), ResBuilder::Str(u"XYZ"), 0x0407, {1, 2, 3});
    b.Entry(ResBuilder::Ord(301), ResBuilder::Str(u"Layout"), 0, {9});
    std::vector<ResEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseResFile(b.bytes, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].type.isId);
    EXPECT_EQ(entries[0].type.text, u"AB");
    EXPECT_EQ(entries[0].name.text, u"XYZ");
    EXPECT_EQ(entries[0].language, 0x0407);
    EXPECT_EQ(entries[0].dataSize, 3u);
    // The first header is 8 + 14 + 2 + 16 = 40 bytes long, so its data begins at 32 + 40 = 72. A
    // padding mistake would make this byte something other than 1.
    EXPECT_EQ(b.bytes[entries[0].dataOffset], 1);
    EXPECT_EQ(entries[1].type.id, 301);
    EXPECT_EQ(entries[1].name.text, u"Layout");
    EXPECT_EQ(b.bytes[entries[1].dataOffset], 9);
}

TEST(ResFile, EveryTruncationIsRefusedOrEndsOnAnEntry)
{
    ResBuilder b;
    // Thirteen bytes of data need three of padding, which gives this entry four legal ends. Its
    // header takes 48 bytes, so the data runs from 80 to 93 and the file may stop at 93, 94, 95 or
    // 96.
    b.Entry(ResBuilder::Str(u"TYPE"), ResBuilder::Str(u"NAME1"), 0x0409, std::vector<BYTE>(13, 0x55));
    b.Entry(ResBuilder::Ord(6), ResBuilder::Ord(1), 0x0409, ResBuilder::Block({u"x"}));
    std::vector<ResEntry> full;
    std::string error;
    ASSERT_TRUE(ParseResFile(b.bytes, full, error));
    // a file may stop only at the end of an entry, anywhere in its padding
    std::vector<size_t> ends = {32};
    for (const auto& e : full)
        for (size_t end = e.dataOffset + e.dataSize; end <= ((e.dataOffset + e.dataSize + 3) & ~size_t(3)); ++end)
            ends.push_back(end);
    for (size_t n = 0; n < b.bytes.size(); ++n) {
        std::vector<BYTE> cut(b.bytes.begin(), b.bytes.begin() + static_cast<long>(n));
        std::vector<ResEntry> entries;
        bool ok = ParseResFile(cut, entries, error);
        bool boundary = std::find(ends.begin(), ends.end(), n) != ends.end();
        // Works in both directions: a cut inside an entry must fail, and a cut at a legal end must
        // pass.
        EXPECT_EQ(ok, boundary) << "cut at " << n << ": " << error;
        if (!ok) {
            // Entries read before the damage must not be left behind for the caller.
            EXPECT_TRUE(entries.empty());
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ResFile, DamagedHeadersAreRefused)
{
    // Takes the bytes by value, so the golden data stays intact for the other cases. at() throws
    // if a case names an offset outside the file.
    auto withDword = [](std::vector<BYTE> b, size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<BYTE>(v >> (8 * i));
        return b;
    };
    auto withWord = [](std::vector<BYTE> b, size_t at, WORD v) {
        b.at(at) = static_cast<BYTE>(v);
        b.at(at + 1) = static_cast<BYTE>(v >> 8);
        return b;
    };
    // a named type whose string runs through the whole header without a terminator
    std::vector<BYTE> unterminated = kGolden;
    // Bytes 40 to 63 are the rest of the header after its two size fields. They become units of
    // 0x6161, which are neither the number marker nor a terminator.
    for (size_t i = 40; i < 64; ++i) unterminated.at(i) = 'a';

    std::vector<BYTE> duplicate = kGolden;
    // Appends the RCDATA entry again, with the same type, name and language.
    duplicate.insert(duplicate.end(), kGolden.begin() + 32, kGolden.end());

    // Offset 0 is the data size of the leading entry. Offsets 32, 36 and 40 are the data size,
    // header size and type of the RCDATA entry. Eight bytes follow its header, so a data size of 9
    // is one too many. With 0x0041 at offset 40 the type turns into text that runs to the zero
    // unit at 58, and the name takes the last four header bytes.
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"only part of the leading entry", std::vector<BYTE>(kGolden.begin(), kGolden.begin() + 20)},
        {"no leading empty entry", std::vector<BYTE>(kGolden.begin() + 32, kGolden.end())},
        {"leading entry with data", withDword(kGolden, 0, 4)},
        {"header size below the minimum", withDword(kGolden, 36, 24)},
        {"header size not a multiple of four", withDword(kGolden, 36, 34)},
        {"header size past the end", withDword(kGolden, 36, 0x7FFFFFF0)},
        {"data size past the end", withDword(kGolden, 32, 9)},
        {"data size wrapping", withDword(kGolden, 32, 0xFFFFFFFF)},
        {"header size wrapping", withDword(kGolden, 36, 0xFFFFFFFC)},
        {"unterminated type name", unterminated},
        {"names leave no room for the fixed fields", withWord(withDword(kGolden, 36, 32), 40, 0x0041)},
        {"duplicate resource", duplicate},
        {"trailing bytes too short for an entry", [] {
             auto b = kGolden;
             // Five bytes cannot hold the two size fields that start an entry.
             b.insert(b.end(), {1, 2, 3, 4, 5});
             return b;
         }()},
    };
    for (const auto& c : cases) {
        std::vector<ResEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseResFile(c.bytes, entries, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(entries.empty()) << c.what;
    }
}

TEST(ResFile, NamesCompareWithoutCaseAndSortStringsFirst)
{
    EXPECT_TRUE(res::SameName(ResName::Str(u"Layout"), ResName::Str(u"LAYOUT")));
    EXPECT_FALSE(res::SameName(ResName::Str(u"1"), ResName::Id(1)));
    // Text sorts before numbers whatever it says.
    EXPECT_LT(res::CompareNames(ResName::Str(u"zz"), ResName::Id(1)), 0);
    // By plain code units "Beta" would come first, since B is 0x42 and a is 0x61.
    EXPECT_LT(res::CompareNames(ResName::Str(u"alpha"), ResName::Str(u"Beta")), 0);
    EXPECT_LT(res::CompareNames(ResName::Id(2), ResName::Id(300)), 0);

    EXPECT_TRUE(res::SameName(ResName::FromPointer(u"#301"), ResName::Id(301)));
    // A small pointer value is the number itself and is not followed as an address.
    EXPECT_EQ(ResName::FromPointer(reinterpret_cast<LPCTSTR>(uintptr_t(304))).id, 304);
    EXPECT_FALSE(ResName::FromPointer(u"#70000").isId);  // past 16 bits: an ordinary name
    // One character that is not a digit makes the whole text an ordinary name.
    EXPECT_FALSE(ResName::FromPointer(u"#1a").isId);
}
