#pragma once
// Call recording on device contexts. A recorder attached to a device context sees every call
// made on it, with the arguments as given (logical units) and the coordinates mapped to the
// device. The recording device context of the tests is a device context that only records;
// the metafile device contexts are recorders of the same kind that write metafile records.
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GdiRecord
{
    std::string name;          // the call, as the platform names it: "LineTo", "GdipFillRectangle", ...
    std::vector<long> args;    // integer arguments in call order (colours, modes, coordinates)
    std::vector<POINT> points; // point lists of poly calls, logical
    std::vector<POINT> device; // every coordinate pair of the call mapped to device units
    std::u16string text;       // text of text calls
    HGDIOBJ object = nullptr;  // the object of SelectObject and DeleteObject
    std::vector<double> reals; // floating-point arguments (the GDI+ calls), in call order
    std::vector<int> dx;       // text calls: the advance of every character, logical
    std::vector<int> counts;   // PolyPolyline, PolyPolygon: points per part
    HDC source = nullptr;      // bit-block transfers: the source device context
    HGDIOBJ brush = nullptr;   // FillRgn, FrameRgn: the brush
    // StretchDIBits: the bitmap as given, valid while the record is handed over
    const void* dibInfo = nullptr;
    const void* dibBits = nullptr;
    UINT dibUsage = 0;
    // GDI+ shapes: the outline in device units with the platform's point types (move 6,
    // line 2, Bézier 4, close flag 1); fills carry the brush as pixels over the outline's box
    // when it is not a plain colour (premultiplied ARGB, pixelWidth × pixelHeight).
    std::vector<POINT> pathPoints;
    std::vector<BYTE> pathTypes;
    double penWidth = 0;       // device units
    std::vector<uint32_t> pixels;
    int pixelWidth = 0, pixelHeight = 0;
};

class IGdiRecorder
{
public:
    virtual ~IGdiRecorder() = default;
    // Called before the device context carries the call out.
    virtual void Record(HDC hdc, const GdiRecord& record) = 0;
};

// Attaches a recorder (not owned; null detaches). Returns the previous one.
IGdiRecorder* GdiSetRecorder(HDC hdc, IGdiRecorder* recorder);

// A recorder that keeps the records in memory.
class CGdiRecordLog : public IGdiRecorder
{
public:
    void Record(HDC, const GdiRecord& r) override { m_records.push_back(r); }
    const std::vector<GdiRecord>& Records() const { return m_records; }
    void Clear() { m_records.clear(); }
    // Records with that name, in order.
    std::vector<GdiRecord> Find(std::string_view name) const;
    // Number of records with that name.
    size_t Count(std::string_view name) const;

private:
    std::vector<GdiRecord> m_records;
};

// A device context of the given size in pixels that draws nothing and records every call into
// the log. It has the screen's resolution and answers text measurements like the screen.
HDC CreateRecordingDC(int width, int height, CGdiRecordLog* log);
// A device context that only records, measuring like the reference device (its resolution,
// technology and colours; the screen when null). Metafile device contexts are made this way.
HDC CreateRecordingDCLike(HDC reference, int width, int height, IGdiRecorder* recorder);
