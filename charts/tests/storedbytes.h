/*
 * Builds stored bytes by hand and runs an object's Serialize over a memory file, so that a test
 * can compare what is written with what it expects, or load bytes of its own making.
 */
#pragma once
// Stored bytes written by hand, in the archive's little-endian form.
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace storedbytes {

using Bytes = std::vector<BYTE>;

inline void Put32(Bytes& v, DWORD w)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(w >> (8 * i)));
}
inline void PutDouble(Bytes& v, double d)
{
    ULONGLONG u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<BYTE>(u >> (8 * i)));
}
// The UTF-16 string form of texts below 255 characters.
inline void PutString(Bytes& v, std::u16string_view s)
{
    // The fourth byte is the length in UTF-16 units, so "AB" gives FF FE FF 02 41 00 42 00.
    v.insert(v.end(), {0xFF, 0xFE, 0xFF, static_cast<BYTE>(s.size())});
    for (char16_t c : s) v.insert(v.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
}

// Serialize is called directly, so no class record precedes the body.
template <class T>
Bytes StoreBody(T& o)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        o.Serialize(ar);
        ar.Close();
    }
    return file.GetBytes();
}

template <class T>
void LoadBody(T& o, const Bytes& bytes)
{
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    o.Serialize(ar);
}

}  // namespace storedbytes
