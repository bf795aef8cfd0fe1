#pragma once
// The instrument layout resource (type 301, numbered by instrument id), a framework archive:
// version, ten resource masks, width, height, title, then records until the end record. The
// instrument view reads it through ReadLayoutBody, the build-time compiler writes it and checks
// what it wrote with the same reader.
#include "instruments/controlrecords.h"
#include "instruments/vidata.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the reader hands on while it walks the records.
class ILayoutReaderSink
{
public:
    virtual ~ILayoutReaderSink() = default;
    virtual void OnLayoutSize(LONG width, LONG height) = 0;
    virtual void OnLayoutTitle(const CString& title) = 0;
    // A record 32850.
    virtual void OnCustomElement(DWORD kind, DWORD param, const RECT& rect) = 0;
    // A control record: create the control for the type and let it read its record from the
    // archive. False when there is no control for the type: the reading stops there.
    virtual bool OnControlRecord(DWORD type, CArchive& ar) = 0;
    // The end record.
    virtual void OnLayoutEnd() = 0;
};

enum class LayoutStop { EndRecord, UnknownType };

// The version and the masks in front of the layout proper.
void ReadLayoutPrefix(CArchive& ar, DWORD& version, LayoutMasks& masks);
// Width, height, title and the records. Archive exceptions pass on.
LayoutStop ReadLayoutBody(CArchive& ar, ILayoutReaderSink& sink);

// A whole layout as data.
struct LayoutDocument
{
    struct Custom
    {
        RECT rect{};
        DWORD kind = 0;
        DWORD param = 0;
    };
    // One record in order: a control or a custom element.
    struct Record
    {
        std::unique_ptr<CControlRecord> control;
        Custom custom;
    };

    DWORD version = 1;
    LayoutMasks masks{};
    LONG width = 0;
    LONG height = 0;
    CString title;
    std::vector<Record> records;

    // Writes the whole resource, ending with the end record.
    void Store(CArchive& ar);
};

// Reads a whole resource with the layout reader; the result says where the reading stopped.
LayoutStop LoadLayoutDocument(CArchive& ar, LayoutDocument& doc);

// While a layout is read, the pixels its embedded pictures have together are counted: a picture
// that would take them past kMaxLayoutPicturePixels draws nothing (its bytes stay for storing).
// Outside a layout's reading each picture is held to the bound alone.
class LayoutPictureBudget
{
public:
    static constexpr uint64_t kMaxLayoutPicturePixels = uint64_t(16) << 20;
    LayoutPictureBudget();
    ~LayoutPictureBudget();
    LayoutPictureBudget(const LayoutPictureBudget&) = delete;
    LayoutPictureBudget& operator=(const LayoutPictureBudget&) = delete;
    // Takes the pixels from the layout being read; false when they do not fit.
    static bool Take(uint64_t pixels);

private:
    uint64_t m_used = 0;
    LayoutPictureBudget* m_outer;
};
