// Writes a help file in the compiled HTML help container form, uncompressed: the topics and
// pictures given, the system record (title, default topic) and the context-id map.
//
//   praxium-chmwrite <out.chm> <source folder> [--title T] [--default topic] [--map id=topic]...
//                    <file below the source folder>...
//
// Everything lives in the uncompressed content section and in one listing chunk of the
// directory, which holds a few hundred names; a file that needs more is refused.
#include "tools/common/writefile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChunk = 0x1000;
constexpr uint32_t kQuickrefDensity = 2;

struct Bytes
{
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void guid(uint32_t a, uint16_t b1, uint16_t c, const uint8_t (&d)[8])
    {
        u32(a);
        u16(b1);
        u16(c);
        for (uint8_t x : d) u8(x);
    }
    void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    // the container's variable-length number: 7 bits a byte, most significant first
    void encint(uint64_t v)
    {
        uint8_t tmp[10];
        int n = 0;
        do {
            tmp[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n > 1) u8(static_cast<uint8_t>(tmp[--n] | 0x80));
        u8(tmp[0]);
    }
};

struct Entry
{
    std::string name;
    uint64_t offset = 0, length = 0;
};

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: praxium-chmwrite <out.chm> <source folder> [--title T] [--default topic] [--map id=topic]... files...\n";
        return 2;
    }
    const std::string output = argv[1], folder = argv[2];
    std::string title, defaultTopic;
    std::vector<std::pair<uint32_t, std::string>> map;
    std::vector<std::string> files;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--title" || a == "--default" || a == "--map") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--title") title = v;
            else if (a == "--default") defaultTopic = v;
            else {
                const size_t eq = v.find('=');
                if (eq == std::string::npos) {
                    std::cerr << "--map wants id=topic, not " << v << "\n";
                    return 2;
                }
                map.emplace_back(static_cast<uint32_t>(std::strtoul(v.substr(0, eq).c_str(), nullptr, 0)), v.substr(eq + 1));
            }
        } else {
            files.push_back(a);
        }
    }

    // content section 0: the files one after the other
    Bytes content;
    std::vector<Entry> entries;
    auto add = [&](const std::string& name, const std::string& data) {
        entries.push_back({name, content.b.size(), data.size()});
        content.text(data);
    };
    for (const auto& f : files) {
        std::string data;
        if (!readFile(folder + "/" + f, data)) {
            std::cerr << folder << "/" << f << ": cannot be read\n";
            return 1;
        }
        add("/" + f, data);
    }
    Bytes system;
    system.u32(3);
    auto record = [&](uint16_t code, const std::string& value) {
        system.u16(code);
        system.u16(static_cast<uint16_t>(value.size() + 1));
        system.text(value);
        system.u8(0);
    };
    if (!defaultTopic.empty()) record(2, defaultTopic);
    if (!title.empty()) record(3, title);
    add("/#SYSTEM", std::string(system.b.begin(), system.b.end()));
    // context ids: each names the offset of its topic's name in the string table
    Bytes strings, ivb;
    strings.u8(0);
    Bytes pairs;
    for (const auto& [id, topic] : map) {
        pairs.u32(id);
        pairs.u32(static_cast<uint32_t>(strings.b.size()));
        strings.text(topic);
        strings.u8(0);
    }
    ivb.u32(static_cast<uint32_t>(pairs.b.size()));
    ivb.b.insert(ivb.b.end(), pairs.b.begin(), pairs.b.end());
    add("/#STRINGS", std::string(strings.b.begin(), strings.b.end()));
    add("/#IVB", std::string(ivb.b.begin(), ivb.b.end()));

    // the directory lists names without regard to case
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return lower(a.name) < lower(b.name); });
    Bytes listing;
    std::vector<uint16_t> quickref;
    const uint32_t every = 1 + (1u << kQuickrefDensity);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i && i % every == 0) quickref.push_back(static_cast<uint16_t>(0x14 + listing.b.size()));
        const Entry& e = entries[i];
        listing.encint(e.name.size());
        listing.text(e.name);
        listing.encint(0);  // the uncompressed section
        listing.encint(e.offset);
        listing.encint(e.length);
    }
    const size_t tail = 2 + 2 * quickref.size();
    if (0x14 + listing.b.size() + tail > kChunk) {
        std::cerr << output << ": too many names for one directory chunk\n";
        return 1;
    }
    Bytes chunk;
    chunk.text("PMGL");
    chunk.u32(static_cast<uint32_t>(kChunk - 0x14 - listing.b.size()));  // free space and quickref
    chunk.u32(0);
    chunk.u32(0xFFFFFFFF);  // no previous chunk
    chunk.u32(0xFFFFFFFF);  // no next chunk
    chunk.b.insert(chunk.b.end(), listing.b.begin(), listing.b.end());
    chunk.b.resize(kChunk - tail, 0);
    for (auto it = quickref.rbegin(); it != quickref.rend(); ++it) chunk.u16(*it);
    chunk.u16(static_cast<uint16_t>(entries.size()));

    static const uint8_t kItsfA[8] = {0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    static const uint8_t kItsp[8] = {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    Bytes dir;
    dir.text("ITSP");
    dir.u32(1);
    dir.u32(0x54);
    dir.u32(0x0A);
    dir.u32(kChunk);
    dir.u32(kQuickrefDensity);
    dir.u32(1);           // depth: no index chunks
    dir.u32(0xFFFFFFFF);  // no root index chunk
    dir.u32(0);           // first listing chunk
    dir.u32(0);           // last listing chunk
    dir.u32(0xFFFFFFFF);
    dir.u32(1);  // chunks in all
    dir.u32(0x0409);
    dir.guid(0x5D02926A, 0x212E, 0x11D0, kItsp);
    dir.u32(0x54);
    dir.u32(0xFFFFFFFF);
    dir.u32(0xFFFFFFFF);
    dir.u32(0xFFFFFFFF);
    dir.b.insert(dir.b.end(), chunk.b.begin(), chunk.b.end());

    constexpr uint64_t kHeader = 0x60, kSection0 = 0x18;
    const uint64_t dirOffset = kHeader + kSection0;
    const uint64_t contentOffset = dirOffset + dir.b.size();
    const uint64_t total = contentOffset + content.b.size();
    Bytes out;
    out.text("ITSF");
    out.u32(3);
    out.u32(static_cast<uint32_t>(kHeader));
    out.u32(1);
    out.u32(0);  // no time stamp: the same input gives the same file
    out.u32(0x0409);
    out.guid(0x7C01FD10, 0x7BAA, 0x11D0, kItsfA);
    out.guid(0x7C01FD11, 0x7BAA, 0x11D0, kItsfA);
    out.u64(kHeader);
    out.u64(kSection0);
    out.u64(dirOffset);
    out.u64(dir.b.size());
    out.u64(contentOffset);
    // header section 0: the file's length
    out.u32(0x01FE);
    out.u32(0);
    out.u64(total);
    out.u32(0);
    out.u32(0);
    out.b.insert(out.b.end(), dir.b.begin(), dir.b.end());
    out.b.insert(out.b.end(), content.b.begin(), content.b.end());
    return tools::WriteFileAtomically(output, out.b) ? 0 : 1;
}
