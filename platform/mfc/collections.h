/*
 * Provides an array over std::vector, a map over std::map and a hand-linked list, each able to
 * store itself to an archive and load itself back. The three Serialize members share one protocol:
 * a count, then the elements through SerializeElements, with IsStoring choosing the direction.
 * When loading, CheckCount tests the count against the archive before any element is read.
 * Serialize is instantiated only where it is called, so a collection of elements with no
 * SerializeElements form still compiles while it is not serialised. Collections of pointers hold
 * just the pointers: removing an entry does not delete what it points to.
 */
#pragma once
// The framework's collections as thin wrappers over the standard library.
#include "platform/mfc/cstring.h"

#include <algorithm>
#include <map>
#include <vector>

// Serialize members are templates on the archive type so that this header does not need the
// archive; the element forms (SerializeElements) come from platform/mfc/archive.h.

template <class T, class ARG = const T&>
class CArray
{
public:
    using value_type = T;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_v.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    // Gives -1 for an empty array, so a loop running while i <= GetUpperBound() does nothing.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_v.empty(); }
    // A negative size counts as 0. Elements added by growing are value-initialised: zero for
    // numbers, null for pointers.
    void SetSize(INT_PTR n) { m_v.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    void RemoveAll() { m_v.clear(); }
    INT_PTR Add(ARG v)
    {
        m_v.push_back(v);
        return GetSize() - 1;
    }
    // Returns the index of the first appended element, which is the size before the call.
    INT_PTR Append(const CArray& o)
    {
        INT_PTR at = GetSize();
        m_v.insert(m_v.end(), o.m_v.begin(), o.m_v.end());
        return at;
    }
    void Copy(const CArray& o) { m_v = o.m_v; }
    // Checked access: a negative index turns into a huge size_t, so it throws std::out_of_range
    // just like one past the end. ElementAt and operator[] come through here too.
    const T& GetAt(INT_PTR i) const { return m_v.at(static_cast<size_t>(i)); }
    T& GetAt(INT_PTR i) { return m_v.at(static_cast<size_t>(i)); }
    T& ElementAt(INT_PTR i) { return GetAt(i); }
    void SetAt(INT_PTR i, ARG v) { m_v.at(static_cast<size_t>(i)) = v; }
    // Grows just enough to make i valid: with 2 elements, setting index 5 gives a size of 6, and
    // elements 2 to 4 are value-initialised.
    void SetAtGrow(INT_PTR i, ARG v)
    {
        if (i >= GetSize()) SetSize(i + 1);
        m_v[static_cast<size_t>(i)] = v;
    }
    const T& operator[](INT_PTR i) const { return GetAt(i); }
    T& operator[](INT_PTR i) { return GetAt(i); }
    void InsertAt(INT_PTR i, ARG v, INT_PTR count = 1)
    {
        // Inserting past the end first pads the array up to i, because the vector can insert only
        // at a position between begin and end.
        if (i > GetSize()) SetSize(i);
        m_v.insert(m_v.begin() + i, static_cast<size_t>(count), v);
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1)
    {
        if (i < 0 || count <= 0 || i >= GetSize()) return;
        // Clamps the range to the end: with 5 elements, removing 10 from index 3 erases elements 3
        // and 4.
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

    // Count, then the elements. Loading replaces the content; elements read before a failure stay.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_v.size()));
            if (!m_v.empty()) SerializeElements(ar, m_v.data(), GetSize());
            return;
        }
        const DWORD_PTR n = ar.ReadCount();
        // Runs before the clear, so a count the archive cannot hold throws with the old content
        // intact. The minimum of 1 byte per element is a lower bound that holds whatever T is.
        ar.CheckCount(n, 1);
        m_v.clear();
        // Caps the up-front allocation, since one byte in the file may stand for a much larger T.
        // A count of 1,000,000 reserves 4096 places, and the rest grow as elements are really
        // read.
        m_v.reserve(static_cast<size_t>(std::min<DWORD_PTR>(n, 4096)));
        for (DWORD_PTR i = 0; i < n; ++i) {
            T v{};
            SerializeElements(ar, &v, 1);
            m_v.push_back(std::move(v));
        }
    }

private:
    std::vector<T> m_v;
};

using CStringArray = CArray<CString, const CString&>;
using CByteArray = CArray<BYTE, BYTE>;
using CWordArray = CArray<WORD, WORD>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CPtrArray = CArray<void*, void*>;

// A pointer array typed by its element; BASE names the platform's base array and is not used.
// Loading an array of CObject-derived pointers checks each object's class.
template <class BASE, class TYPE>
class CTypedPtrArray : public CArray<TYPE, TYPE>
{
};

// An ordered map; iteration is by key order, which keeps written output stable.
template <class K, class V>
class CMap
{
public:
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_m.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_m.empty(); }
    // Leaves out untouched when the key is missing.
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
    // The pointer stays valid while other entries are added or removed, until this entry itself is
    // removed.
    V* PLookup(const K& k)
    {
        auto it = m_m.find(k);
        return it == m_m.end() ? nullptr : &it->second;
    }
    void SetAt(const K& k, const V& v) { m_m[k] = v; }
    // Inserts a value-initialised V when the key is missing; use Lookup or PLookup to test for a
    // key without adding it.
    V& operator[](const K& k) { return m_m[k]; }
    bool RemoveKey(const K& k) { return m_m.erase(k) > 0; }
    void RemoveAll() { m_m.clear(); }
    auto begin() { return m_m.begin(); }
    auto end() { return m_m.end(); }
    auto begin() const { return m_m.begin(); }
    auto end() const { return m_m.end(); }

    // Count, then key and value of each entry in iteration order.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_m.size()));
            for (auto& [k, v] : m_m) {
                // SerializeElements takes a non-const pointer because it serves both directions.
                // The cast relies on the storing direction only reading the element: changing a
                // key in place would break the map's order.
                SerializeElements(ar, const_cast<K*>(&k), 1);
                SerializeElements(ar, &v, 1);
            }
            return;
        }
        const DWORD_PTR n = ar.ReadCount();
        // Each entry needs at least one byte for its key and one for its value, so 100 entries
        // need 200 bytes left.
        ar.CheckCount(n, 2);
        m_m.clear();
        for (DWORD_PTR i = 0; i < n; ++i) {
            K k{};
            V v{};
            SerializeElements(ar, &k, 1);
            SerializeElements(ar, &v, 1);
            // A key that occurs twice in the archive keeps its last value.
            m_m[std::move(k)] = std::move(v);
        }
    }

private:
    std::map<K, V> m_m;
};

using CMapStringToString = CMap<CString, CString>;
using CMapStringToPtr = CMap<CString, void*>;

// An opaque place in a list.
struct PositionTag;
using POSITION = PositionTag*;

// A doubly linked list addressed by POSITION, as the platform's list classes.
template <class T, class ARG = const T&>
class CList
{
    struct Node
    {
        Node* prev;
        Node* next;
        T data;
    };
    // A POSITION is the node's address in disguise, so it stays valid while other nodes come and
    // go and dangles once its own node is removed. Null means no place.
    static Node* node(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    using value_type = T;
    CList() = default;
    CList(const CList& o) { AddTail(o); }
    CList& operator=(const CList& o)
    {
        // Without this test, self-assignment would empty the list before copying from it.
        if (this != &o) {
            RemoveAll();
            AddTail(o);
        }
        return *this;
    }
    ~CList() { RemoveAll(); }

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    T& GetHead() { return m_head->data; }
    const T& GetHead() const { return m_head->data; }
    T& GetTail() { return m_tail->data; }
    const T& GetTail() const { return m_tail->data; }

    POSITION AddHead(ARG v) { return pos(insert(nullptr, m_head, v)); }
    POSITION AddTail(ARG v) { return pos(insert(m_tail, nullptr, v)); }
    void AddTail(const CList& o)
    {
        for (Node* n = o.m_head; n; n = n->next) AddTail(n->data);
    }
    // A null position falls back to the head here, and to the tail in InsertAfter.
    POSITION InsertBefore(POSITION p, ARG v) { return p ? pos(insert(node(p)->prev, node(p), v)) : AddHead(v); }
    POSITION InsertAfter(POSITION p, ARG v) { return p ? pos(insert(node(p), node(p)->next, v)) : AddTail(v); }
    // The list must not be empty. The value is copied out first because RemoveAt deletes the node
    // that holds it.
    T RemoveHead()
    {
        T v = m_head->data;
        RemoveAt(pos(m_head));
        return v;
    }
    T RemoveTail()
    {
        T v = m_tail->data;
        RemoveAt(pos(m_tail));
        return v;
    }
    // A missing neighbour means the list's own end pointer is updated instead. Removing the only
    // node thus sets both m_head and m_tail to null. A null position is ignored.
    void RemoveAt(POSITION p)
    {
        Node* n = node(p);
        if (!n) return;
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        delete n;
        --m_count;
    }
    void RemoveAll()
    {
        while (m_head) RemoveAt(pos(m_head));
    }

    POSITION GetHeadPosition() const { return pos(m_head); }
    POSITION GetTailPosition() const { return pos(m_tail); }
    // Returns the element at p and moves p on, to null after the last one. Since p has already
    // left the node, a caller that kept the old position may remove it and carry on. p must not be
    // null on entry.
    T& GetNext(POSITION& p)
    {
        Node* n = node(p);
        p = pos(n->next);
        return n->data;
    }
    const T& GetNext(POSITION& p) const
    {
        Node* n = node(p);
        p = pos(n->next);
        return n->data;
    }
    T& GetPrev(POSITION& p)
    {
        Node* n = node(p);
        p = pos(n->prev);
        return n->data;
    }
    const T& GetPrev(POSITION& p) const
    {
        Node* n = node(p);
        p = pos(n->prev);
        return n->data;
    }
    T& GetAt(POSITION p) { return node(p)->data; }
    const T& GetAt(POSITION p) const { return node(p)->data; }
    void SetAt(POSITION p, ARG v) { node(p)->data = v; }
    // The search starts behind after, so passing the last result finds the next match: in 5, 7, 5
    // a second search for 5 gives the third node.
    POSITION Find(ARG v, POSITION after = nullptr) const
    {
        for (Node* n = after ? node(after)->next : m_head; n; n = n->next)
            if (n->data == v) return pos(n);
        return nullptr;
    }
    POSITION FindIndex(INT_PTR index) const
    {
        if (index < 0 || index >= m_count) return nullptr;
        Node* n = m_head;
        while (index-- > 0) n = n->next;
        return pos(n);
    }

    // Loading appends to what the list already holds, unlike CArray and CMap, which clear first.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_count));
            for (Node* n = m_head; n; n = n->next) SerializeElements(ar, &n->data, 1);
            return;
        }
        const DWORD_PTR count = ar.ReadCount();
        ar.CheckCount(count, 1);
        for (DWORD_PTR i = 0; i < count; ++i) {
            T v{};
            SerializeElements(ar, &v, 1);
            AddTail(v);
        }
    }

private:
    // Links a new node between two adjacent nodes; null stands for the list's end on that side,
    // and in an empty list both are null, so the node becomes head and tail.
    Node* insert(Node* before, Node* after, ARG v)
    {
        // Created before any link changes, so the list stays as it was if the allocation or the
        // copy of v throws.
        Node* n = new Node{before, after, v};
        (before ? before->next : m_head) = n;
        (after ? after->prev : m_tail) = n;
        ++m_count;
        return n;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

using CStringList = CList<CString, const CString&>;
using CPtrList = CList<void*, void*>;
// The list counterpart of CTypedPtrArray: BASE is likewise unused, and elements are passed by
// value.
template <class BASE, class TYPE>
class CTypedPtrList : public CList<TYPE, TYPE>
{
};
