/*
 * Walks a layout stream and hands each piece to a sink, so that different readers share one
 * parser; LayoutDocument fills itself through such a sink and stores in the same order. The prefix
 * has to be read before the body, since both take from one archive in sequence. While a body is
 * read, a budget kept per thread limits the pixels of its pictures.
 */
#include "instruments/layoutreader.h"

void ReadLayoutPrefix(CArchive& ar, DWORD& version, LayoutMasks& masks)
{
    ar >> version;
    for (DWORD& m : masks) ar >> m;
}

LayoutStop ReadLayoutBody(CArchive& ar, ILayoutReaderSink& sink)
{
    // Never used by name: its constructor makes it the thread's current budget, so pictures taken
    // while the sink reads records count against this layout until the function returns or throws.
    const LayoutPictureBudget pictures;
    LONG width, height;
    ar >> width >> height;
    CheckStoredRange(ar, width, 0, kMaxFaceExtent);
    CheckStoredRange(ar, height, 0, kMaxFaceExtent);
    sink.OnLayoutSize(width, height);
    CString title;
    ar >> title;
    sink.OnLayoutTitle(title);
    for (;;) {
        DWORD type;
        ar >> type;
        if (type == kHotEnd) {
            sink.OnLayoutEnd();
            return LayoutStop::EndRecord;
        }
        if (type == kHotCustom) {
            RECT r;
            DWORD kind, param;
            ar >> r >> kind >> param;
            CheckStoredRect(ar, r);
            sink.OnCustomElement(kind, param, r);
            continue;
        }
        // A record carries no length in front, so one of an unknown type cannot be skipped and the
        // reading has to end here.
        if (!sink.OnControlRecord(type, ar)) return LayoutStop::UnknownType;
    }
}

void LayoutDocument::Store(CArchive& ar)
{
    ar << version;
    for (DWORD m : masks) ar << m;
    ar << width << height << title;
    for (Record& r : records) {
        if (r.control) {
            ar << r.control->GetType();
            r.control->Serialize(ar);
        } else {
            // The cast writes the code as the 32-bit value that ReadLayoutBody reads back as the
            // type.
            ar << DWORD(kHotCustom) << r.custom.rect << r.custom.kind << r.custom.param;
        }
    }
    ar << DWORD(kHotEnd);
}

namespace {
class DocumentSink : public ILayoutReaderSink
{
public:
    explicit DocumentSink(LayoutDocument& doc) : m_doc(doc) {}
    void OnLayoutSize(LONG w, LONG h) override
    {
        m_doc.width = w;
        m_doc.height = h;
    }
    void OnLayoutTitle(const CString& title) override { m_doc.title = title; }
    void OnCustomElement(DWORD kind, DWORD param, const RECT& rect) override
    {
        LayoutDocument::Record r;
        r.custom = {rect, kind, param};
        m_doc.records.push_back(std::move(r));
    }
    bool OnControlRecord(DWORD type, CArchive& ar) override
    {
        auto control = CreateControlRecord(type);
        if (!control) return false;
        // appended first, as the view does, so a record that fails half-way is still there
        m_doc.records.push_back(LayoutDocument::Record{std::move(control), {}});
        m_doc.records.back().control->Serialize(ar);
        return true;
    }
    void OnLayoutEnd() override {}

private:
    LayoutDocument& m_doc;
};
}  // namespace

LayoutStop LoadLayoutDocument(CArchive& ar, LayoutDocument& doc)
{
    ReadLayoutPrefix(ar, doc.version, doc.masks);
    DocumentSink sink(doc);
    return ReadLayoutBody(ar, sink);
}

namespace {
thread_local LayoutPictureBudget* t_budget = nullptr;
}  // namespace

// The previous budget is kept and put back by the destructor, so a nested reading counts from zero
// and budgets must end in reverse order of their making.
LayoutPictureBudget::LayoutPictureBudget() : m_outer(t_budget) { t_budget = this; }

LayoutPictureBudget::~LayoutPictureBudget() { t_budget = m_outer; }

bool LayoutPictureBudget::Take(uint64_t pixels)
{
    const uint64_t used = t_budget ? t_budget->m_used : 0;
    // Subtracting from the limit avoids the overflow that used + pixels could have, and used never
    // exceeds the limit. The limit is 16777216: with 16000000 used, 777216 still fits, while
    // 777217 is refused and leaves the count unchanged.
    if (pixels > kMaxLayoutPicturePixels - used) return false;
    if (t_budget) t_budget->m_used = used + pixels;
    return true;
}
