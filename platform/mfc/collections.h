#pragma once
// The framework's collections as thin wrappers over the standard library.
#include "platform/mfc/cstring.h"

#include <algorithm>
#include <map>
#include <vector>

template <class T, class ARG = const T&>
class CArray
{
public:
    using value_type = T;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_v.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_v.empty(); }
    void SetSize(INT_PTR n) { m_v.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    void RemoveAll() { m_v.clear(); }
    INT_PTR Add(ARG v)
    {
        m_v.push_back(v);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& o)
    {
        INT_PTR at = GetSize();
        m_v.insert(m_v.end(), o.m_v.begin(), o.m_v.end());
        return at;
    }
    void Copy(const CArray& o) { m_v = o.m_v; }
    const T& GetAt(INT_PTR i) const { return m_v.at(static_cast<size_t>(i)); }
    T& GetAt(INT_PTR i) { return m_v.at(static_cast<size_t>(i)); }
    T& ElementAt(INT_PTR i) { return GetAt(i); }
    void SetAt(INT_PTR i, ARG v) { m_v.at(static_cast<size_t>(i)) = v; }
    void SetAtGrow(INT_PTR i, ARG v)
    {
        if (i >= GetSize()) SetSize(i + 1);
        m_v[static_cast<size_t>(i)] = v;
    }
    const T& operator[](INT_PTR i) const { return GetAt(i); }
    T& operator[](INT_PTR i) { return GetAt(i); }
    void InsertAt(INT_PTR i, ARG v, INT_PTR count = 1)
    {
        if (i > GetSize()) SetSize(i);
        m_v.insert(m_v.begin() + i, static_cast<size_t>(count), v);
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1)
    {
        if (i < 0 || count <= 0 || i >= GetSize()) return;
        INT_PTR end = std::min(GetSize(), i + count);
        m_v.erase(m_v.begin() + i, m_v.begin() + end);
    }
    T* GetData() { return m_v.data(); }
    const T* GetData() const { return m_v.data(); }
    auto begin() { return m_v.begin(); }
    auto end() { return m_v.end(); }
    auto begin() const { return m_v.begin(); }
    auto end() const { return m_v.end(); }
    std::vector<T>& vec() { return m_v; }
    const std::vector<T>& vec() const { return m_v; }
    friend bool operator==(const CArray&, const CArray&) = default;

private:
    std::vector<T> m_v;
};

using CStringArray = CArray<CString, const CString&>;
using CByteArray = CArray<BYTE, BYTE>;
using CWordArray = CArray<WORD, WORD>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CPtrArray = CArray<void*, void*>;
template <class BASE, class TYPE>
using CTypedPtrArray = CArray<TYPE, TYPE>;

// An ordered map; iteration is by key order, which keeps written output stable.
template <class K, class V>
class CMap
{
public:
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_m.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_m.empty(); }
    bool Lookup(const K& k, V& out) const
    {
        auto it = m_m.find(k);
        if (it == m_m.end()) return false;
        out = it->second;
        return true;
    }
    const V* PLookup(const K& k) const
    {
        auto it = m_m.find(k);
        return it == m_m.end() ? nullptr : &it->second;
    }
    V* PLookup(const K& k)
    {
        auto it = m_m.find(k);
        return it == m_m.end() ? nullptr : &it->second;
    }
    void SetAt(const K& k, const V& v) { m_m[k] = v; }
    V& operator[](const K& k) { return m_m[k]; }
    bool RemoveKey(const K& k) { return m_m.erase(k) > 0; }
    void RemoveAll() { m_m.clear(); }
    auto begin() { return m_m.begin(); }
    auto end() { return m_m.end(); }
    auto begin() const { return m_m.begin(); }
    auto end() const { return m_m.end(); }

private:
    std::map<K, V> m_m;
};

using CMapStringToString = CMap<CString, CString>;
using CMapStringToPtr = CMap<CString, void*>;
