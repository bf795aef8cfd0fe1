/*
 * Lays out a compound file byte by byte in a string: a 512-byte header, then the sector table,
 * then the directory sectors, with no stream data at all. The sizes are settled first, because the
 * table has to cover its own sectors as well as the directory's, and the offsets that follow
 * depend on both counts.
 */
#pragma once
// A compound file built by hand whose storages nest `depth` levels deep (one storage in each),
// the kind of file a writer that recurses could never produce.
#include <cstdint>
#include <string>

namespace stgtest {

inline std::string NestedStoragesFile(uint32_t depth)
{
    constexpr uint32_t kEnd = 0xFFFFFFFE, kNone = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    const uint32_t entries = depth + 1;  // the root and one storage per level
    const uint32_t dirSectors = (entries + 3) / 4;
    // Each table sector describes 128 sectors, its own kind included: depth 52000 gives 52001
    // entries, 13001 directory sectors and 103 table sectors. The header has room to list 109, so
    // depth can go up to 55371.
    uint32_t fatSectors = 1;
    while (fatSectors * 128 < fatSectors + dirSectors) ++fatSectors;
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    };
    auto put16 = [](std::string& s, size_t at, uint16_t v) {
        s[at] = char(v);
        s[at + 1] = char(v >> 8);
    };
    std::string f(512 * (1 + fatSectors + dirSectors), '\0');
    const char sig[8] = {char(0xD0), char(0xCF), 0x11, char(0xE0), char(0xA1), char(0xB1), 0x1A, char(0xE1)};
    f.replace(0, 8, sig, 8);
    put16(f, 24, 0x3E);
    put16(f, 26, 3);
    put16(f, 28, 0xFFFE);
    put16(f, 30, 9);
    put16(f, 32, 6);
    put32(f, 44, fatSectors);
    put32(f, 48, fatSectors);  // the directory follows the table
    put32(f, 56, 4096);
    put32(f, 60, kEnd);
    put32(f, 68, kEnd);
    for (uint32_t i = 0; i < 109; ++i) put32(f, 76 + 4 * i, i < fatSectors ? i : kNone);
    const size_t fat = 512;
    for (uint32_t s = 0; s < fatSectors * 128; ++s) {
        uint32_t v = kNone;
        if (s < fatSectors) v = kFatSector;
        else if (s < fatSectors + dirSectors) v = s + 1 < fatSectors + dirSectors ? s + 1 : kEnd;
        put32(f, fat + 4 * s, v);
    }
    const size_t dir = 512 * (1 + fatSectors);
    for (uint32_t i = 0; i < dirSectors * 4; ++i) {
        size_t e = dir + 128 * i;
        put32(f, e + 0x44, kNone);
        put32(f, e + 0x48, kNone);
        put32(f, e + 0x4C, kNone);
        if (i >= entries) continue;
        const char16_t* name = i == 0 ? u"Root Entry" : u"S";
        size_t n = 0;
        for (; name[n]; ++n) put16(f, e + 2 * n, name[n]);
        // Counted in bytes with the closing null: 4 for "S", 22 for "Root Entry".
        put16(f, e + 0x40, uint16_t(2 * (n + 1)));
        f[e + 0x42] = char(i == 0 ? 5 : 1);
        f[e + 0x43] = 1;
        // The next entry is this one's child; the innermost storage keeps kNone from above.
        if (i + 1 < entries) put32(f, e + 0x4C, i + 1);
        put32(f, e + 0x74, kEnd);
    }
    return f;
}

}  // namespace stgtest
