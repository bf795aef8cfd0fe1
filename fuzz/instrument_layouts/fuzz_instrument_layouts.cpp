// Instrument layouts from outside: read into an instrument window and its face painted.
#include "framework/backbufferdc.h"
#include "instruments/layoutreader.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const bool g_ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    RegisterPraxiumResources();
    CreateSkinManager();
    return true;
}();

void Paint(CVIWindow& w)
{
    CRect client;
    w.GetClientRect(&client);
    // the face's size comes from the input; the top left of it is enough to reach every drawing path
    const CRect clip(0, 0, std::clamp<LONG>(client.Width(), 1, 1024), std::clamp<LONG>(client.Height(), 1, 1024));
    CDC screen;
    screen.Attach(::CreateCompatibleDC(nullptr));
    CBitmap target;
    target.Attach(::CreateBitmap(clip.Width(), clip.Height(), 1, 32, nullptr));
    HGDIOBJ old = ::SelectObject(screen.GetSafeHdc(), target.m_hObject);
    {
        CBackBufferDC buffer(&screen, clip);
        w.DrawFace(&buffer, clip);
    }
    ::SelectObject(screen.GetSafeHdc(), old);
    ::DeleteDC(screen.Detach());
}

}  // namespace

// The font library keeps caches for the life of the process (as scripts/lsan.supp says for the
// tests); the first text painted fills them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto* w = new CVIWindow;
    if (!w->CreateInstrumentWindow(nullptr)) {
        delete w;
        return 0;
    }
    try {
        CMemFile file(data, static_cast<UINT>(size));
        CArchive ar(&file, CArchive::load);
        DWORD version;
        LayoutMasks masks;
        ReadLayoutPrefix(ar, version, masks);
        w->LoadLayout(ar);
        w->OnInitInstrument();
        w->OnLayoutLoaded();
        Paint(*w);
    } catch (const CException&) {
        // refused: the window still goes cleanly
    }
    w->DestroyWindow();  // the window takes its object along
    AfxPumpPendingMessages();
    return 0;
}
