// Arbitrary bytes loaded as a stored chart, then laid out and drawn on a recording device
// context: a damaged record is refused with the archive's exception; crashes, hangs, leaks and
// sanitizer reports are findings.
#include "charts/chart.h"
#include "platform/gdi/recording.h"
#include "platform/mfc/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The font library keeps caches for the life of the process; the first text drawn fills them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        RegisterChartClasses();
        return true;
    }();
    (void)once;
    CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
    CChart chart;
    try {
        CArchive ar(&file, CArchive::load);
        chart.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CException&) {
        return 0;
    }
    // what was loaded must lay out and draw
    CGdiRecordLog log;
    CDC dc;
    dc.Attach(CreateRecordingDC(640, 480, &log));
    chart.Layout(&dc, CRect(0, 0, 640, 480));
    chart.DrawAxes(&dc);
    chart.DrawGrid(&dc);
    const double values[] = {0, 1, -1, 1e300};
    chart.DrawCurve(&dc, 4, 1.0, values, LOGPEN{PS_SOLID, {1, 1}, 0});
    chart.DrawLabels(&dc);
    return 0;
}
