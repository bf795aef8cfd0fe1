// The stored forms of the value bars' controls, as workspaces bring them back, and text for the
// console as a card sends it. The first byte chooses: 0 a value field, 1 a value panel, 2 a spin
// control, anything else the rest as UTF-16 text appended to a console in pieces.
#include "framework/spinlistctrl.h"
#include "framework/valuecontrol.h"
#include "framework/valuewindow.h"
#include "framework/viewconsole.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "resources/praxium.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

CWnd* g_host = nullptr;
CViewConsoleCtrl* g_console = nullptr;

}  // namespace

// The windows are made once the program runs, not while its globals are still being made (the
// window layer's own tables are globals too).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    RegisterPraxiumResources();
    g_host = new CWnd;
    g_host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    g_console = new CViewConsoleCtrl;
    g_console->Create(WS_VISIBLE, CRect(0, 0, 400, 300), g_host, 1);
    return 0;
}

// The font library keeps caches for the life of the process (as scripts/lsan.supp says for the
// tests); the first text painted fills them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t kind = data[0];
    ++data;
    --size;
    if (kind == 0) {
        CValueControl field;
        try {
            CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
            CArchive ar(&file, CArchive::load);
            field.Serialize(ar);
        } catch (const CException&) {
            return 0;
        }
        if (field.Create(u"F", field.m_controlStyle & 0xF, CRect(0, 0, 120, 60), g_host, 2)) {
            field.ShowWindow(SW_SHOW);
            field.UpdateWindow();
            field.DrawValue(field.GetValue() + 1);
        }
    } else if (kind == 1) {
        CValueWindow panel;
        try {
            CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
            CArchive ar(&file, CArchive::load);
            panel.Serialize(ar);
        } catch (const CException&) {
            return 0;
        }
        if (panel.Create(WS_VISIBLE, CRect(0, 0, 200, 120), g_host, 3)) {
            panel.UpdateWindow();
            panel.SetValue(panel.GetValue() + 1);
        }
    } else if (kind == 2) {
        CSpinListCtrl spin;
        try {
            CMemFile file(const_cast<BYTE*>(data), static_cast<UINT>(size));
            CArchive ar(&file, CArchive::load);
            spin.Serialize(ar);
        } catch (const CException&) {
            return 0;
        }
        if (spin.Create(WS_VISIBLE, CRect(0, 0, 120, 40), g_host, 4)) {
            spin.Layout(TRUE);
            spin.UpdateWindow();
        }
    } else {
        g_console->Clear();
        const std::size_t chars = size / 2;
        std::u16string text(chars, u'\0');
        for (std::size_t i = 0; i < chars; ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // the piece length follows the chooser byte: one run, or pieces as a card's replies come
        const std::size_t piece = kind == 3 ? std::max<std::size_t>(chars, 1) : kind;
        for (std::size_t at = 0; at < chars; at += piece)
            g_console->AppendText(text.data() + at, static_cast<int>(std::min(piece, chars - at)));
        // the text as long input repeats it: past the buffer's end
        for (int round = 0; round < 8 && chars > 0; ++round)
            g_console->AppendText(text.data(), static_cast<int>(chars));
        g_console->UpdateWindow();
        if (g_console->GetUsed() >= CViewConsole::BufferSize) std::abort();
    }
    AfxPumpPendingMessages();
    return 0;
}
