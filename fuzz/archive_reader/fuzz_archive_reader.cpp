// Arbitrary bytes read through the framework archive: objects with class records, references,
// nested object arrays and maps, strings, counts and lines. Only framework exceptions may come
// out; crashes, leaks and sanitizer reports are findings.
#include "platform/mfc/archive.h"

#include <cstddef>
#include <cstdint>
#include <set>

namespace {

// Objects may reference each other in any way, so none owns another; this set frees each once.
std::set<CObject*>& live()
{
    static std::set<CObject*> objects;
    return objects;
}

class CFuzzLeaf : public CObject
{
    DECLARE_SERIAL(CFuzzLeaf)

public:
    CFuzzLeaf() { live().insert(this); }
    ~CFuzzLeaf() override { live().erase(this); }
    void Serialize(CArchive& ar) override { ar >> value >> name; }

    LONG value = 0;
    CString name;
};
IMPLEMENT_SERIAL(CFuzzLeaf, CObject, 1)

class CFuzzNode : public CObject
{
    DECLARE_SERIAL(CFuzzNode)

public:
    CFuzzNode() { live().insert(this); }
    ~CFuzzNode() override { live().erase(this); }
    void Serialize(CArchive& ar) override
    {
        const UINT schema = ar.GetObjectSchema();
        ar >> flags;
        children.Serialize(ar);
        if (schema >= 2) {
            leaves.Serialize(ar);
            named.Serialize(ar);
            ar >> parent;
        }
    }

    BYTE flags = 0;
    CObArray children;
    CTypedPtrArray<CObArray, CFuzzLeaf*> leaves;
    CMapStringToOb named;
    CFuzzNode* parent = nullptr;
};
IMPLEMENT_SERIAL(CFuzzNode, CObject, VERSIONABLE_SCHEMA | 2)

void readSome(CArchive& ar)
{
    for (int step = 0; step < 64; ++step) {
        BYTE op;
        ar >> op;
        switch (op % 8) {
        case 0: ar.ReadObject(nullptr); break;
        case 1: ar.ReadObject(RUNTIME_CLASS(CFuzzNode)); break;
        case 2: {
            CString s;
            ar >> s;
            break;
        }
        case 3: ar.CheckCount(ar.ReadCount(), 1); break;
        case 4: {
            CString line;
            ar.ReadString(line);
            break;
        }
        case 5: {
            UINT schema;
            DWORD tag;
            ar.ReadClass(nullptr, &schema, &tag);
            break;
        }
        case 6: {
            CStringArray texts;
            texts.Serialize(ar);
            break;
        }
        default: {
            double d;
            LONGLONG q;
            ar >> d >> q;
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CMemFile file(data, static_cast<UINT>(size));
    try {
        // a small buffer makes reads cross its boundary often
        CArchive ar(&file, CArchive::load, 128);
        readSome(ar);
    } catch (const CException&) {
    }
    while (!live().empty()) delete *live().begin();
    return 0;
}
