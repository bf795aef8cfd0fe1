// The font page and the colour control: opening, relisting after a font change, repainting.
#include "framework/colorcontrol.h"
#include "framework/fontproppage.h"
#include "framework/linestylectrl.h"
#include "framework/resourcelanguagemanager.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_pickers.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Times the font page being created, relisting its styles and sizes, and the colour control
// repainting. Setup registers the resources and control classes once, and each benchmark then
// creates a host dialog from a template built in memory, since the pages need a parent window.
// Pages are destroyed before their host.
const bool g_offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

// A host window for the page, made from a small template in memory.
std::vector<BYTE> HostTemplate()
{
    std::vector<BYTE> t;
    auto w16 = [&](unsigned v) {
        // Dialog templates are little-endian, so the low byte goes first; w32 relies on this and
        // sends its low word first.
        t.push_back(static_cast<BYTE>(v));
        t.push_back(static_cast<BYTE>(v >> 8));
    };
    auto w32 = [&](unsigned long v) {
        w16(static_cast<unsigned>(v & 0xFFFF));
        w16(static_cast<unsigned>(v >> 16));
    };
    w32(WS_POPUP | WS_CAPTION);  // style
    w32(0);                      // extended style
    w16(0);                      // no items
    // Position and size, x, y, width and height, in dialog units.
    w16(0), w16(0), w16(250), w16(180);
    w16(0), w16(0), w16(0);      // no menu, default class, no title
    return t;
}

void Setup()
{
    static bool done = [] {
        RegisterPraxiumResources();
        GetResourceLanguageManager();
        AfxPumpPendingMessages();
        RegisterControlClasses();
        return true;
    }();
    (void)done;
}

LOGFONT Sans()
{
    LOGFONT lf{};
    const char16_t* face = u"Liberation Sans";
    // The zeroed structure supplies the terminator, as the name is shorter than the lfFaceName
    // array.
    for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    return lf;
}

// Gives the benchmark a public way to run ListStylesAndSizes directly.
class Page : public CKTFontPropPage
{
public:
    Page() : CKTFontPropPage(IDD_FONT_PAGE, true) {}
    void Relist() { ListStylesAndSizes(); }
};

void BM_FontPageOpen(benchmark::State& state)
{
    Setup();
    CDialog host;
    host.CreateIndirect(HostTemplate());
    for (auto _ : state) {
        // A new page in each pass, so construction, window creation and destruction are all timed.
        Page page;
        // The font is set before the page's window is created, so that it is already in place
        // during creation.
        page.m_lf = Sans();
        page.EnsureCreated(&host);
        benchmark::DoNotOptimize(page.FontBox().GetCount());
        page.DestroyWindow();
    }
    host.DestroyWindow();
}
BENCHMARK(BM_FontPageOpen)->Unit(benchmark::kMillisecond);

void BM_FontPageRelist(benchmark::State& state)
{
    Setup();
    CDialog host;
    host.CreateIndirect(HostTemplate());
    Page page;
    page.m_lf = Sans();
    page.EnsureCreated(&host);
    int fonts = page.FontBox().GetCount(), k = 0;
    for (auto _ : state) {
        // Moves on to the next font in each pass and wraps at the end. The max keeps the modulus
        // from being zero when the list is empty.
        page.FontBox().SetCurSel(k++ % std::max(fonts, 1));
        page.Relist();
    }
    page.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_FontPageRelist)->Unit(benchmark::kMillisecond);

void BM_ColorControlRepaint(benchmark::State& state)
{
    Setup();
    CDialog host;
    host.CreateIndirect(HostTemplate());
    // the colour control as a template places it: the font page with its colour controls
    CDialog page;
    page.Create(IDD_FONT_PAGE_COLOR, &host);
    HWND control = ::GetDlgItem(page.m_hWnd, IDC_FONT_COLOR);
    if (!control) {
        state.SkipWithError("no colour control");
        return;
    }
    // UpdateWindow paints at once, but only if part of the window is invalid, so each pass
    // invalidates the whole control first, with its background to be erased.
    for (auto _ : state) {
        ::InvalidateRect(control, nullptr, TRUE);
        ::UpdateWindow(control);
    }
    page.DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_ColorControlRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
