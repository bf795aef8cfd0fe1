#pragma once
// Hand-built archive bytes for the golden tests.
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

#include <initializer_list>
#include <string>
#include <vector>

struct Bytes
{
    std::vector<BYTE> b;

    Bytes& u8(unsigned v)
    {
        b.push_back(static_cast<BYTE>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& u32s(std::initializer_list<uint32_t> vs)
    {
        for (uint32_t v : vs) u32(v);
        return *this;
    }
    // The archive's UTF-16 string form with a one-byte length.
    Bytes& str(const std::u16string& s)
    {
        u8(0xFF).u16(0xFFFE).u8(static_cast<unsigned>(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    Bytes& rect(int l, int t, int r, int bo) { return i32(l).i32(t).i32(r).i32(bo); }
    // A stored font: five 32-bit values, eight bytes, the face name.
    Bytes& font(int height, int width, int esc, int orient, int weight, std::initializer_list<unsigned> eight, const std::u16string& face)
    {
        i32(height).i32(width).i32(esc).i32(orient).i32(weight);
        for (unsigned v : eight) u8(v);
        return str(face);
    }
    Bytes& append(const Bytes& o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

// A loading archive over bytes, alive as long as the object.
struct LoadArchive
{
    explicit LoadArchive(const std::vector<BYTE>& bytes)
        : data(bytes), file(data.data(), static_cast<UINT>(data.size())), ar(&file, CArchive::load)
    {
    }
    std::vector<BYTE> data;
    CMemFile file;
    CArchive ar;
};

template <class F>
std::vector<BYTE> StoreToBytes(F&& store)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        ar.Close();
    }
    return file.GetBytes();
}

// A record's stored bytes.
template <class Record>
std::vector<BYTE> Store(Record& r)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        r.Serialize(ar);
        ar.Close();
    }
    return file.GetBytes();
}
