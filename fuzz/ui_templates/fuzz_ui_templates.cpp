// Dialog, menu and accelerator templates as resources carry them, parsed without any window:
// the first byte picks the parser. A parsed template must describe itself consistently, and a
// menu that was loaded or refused must leave no menu behind once it is destroyed.
#include "platform/mfc/ui/dlgtemplate.h"
#include "platform/mfc/ui/menu.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Dialog(const std::vector<BYTE>& bytes)
{
    auto t = DialogTemplate::Parse(bytes.data(), bytes.size());
    if (!t) return;
    volatile size_t sink = 0;
    for (const auto& item : t->items) sink = sink + item.extra.size() + static_cast<size_t>(item.title.GetLength());
    // the same template one byte short, in a block of its own length: refused or parsed, never
    // read past its end
    if (bytes.size() > 18) {
        const std::vector<BYTE> cut(bytes.begin(), bytes.end() - 1);
        DialogTemplate::Parse(cut.data(), cut.size());
    }
}

// Every item's submenu of a loaded menu, depth first.
void Walk(HMENU menu, int depth)
{
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char16_t text[64];
        GetMenuString(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) Walk(sub, depth + 1);
    }
}

void Menu(const std::vector<BYTE>& bytes)
{
    // menu handles are handed out in rising order: every handle between these two belongs to
    // the load and must be gone after the menu is destroyed
    HMENU before = CreateMenu();
    DestroyMenu(before);
    HMENU menu = LoadMenuIndirect(bytes.data(), bytes.size());
    if (menu) {
        Walk(menu, 0);
        DestroyMenu(menu);
    }
    HMENU after = CreateMenu();
    DestroyMenu(after);
    for (auto h = reinterpret_cast<uintptr_t>(before); h < reinterpret_cast<uintptr_t>(after); ++h) {
        if (IsMenu(reinterpret_cast<HMENU>(h))) {
            std::fprintf(stderr, "menu %#zx outlived its template\n", static_cast<size_t>(h));
            abort();
        }
    }
}

void Accelerators(const std::vector<BYTE>& bytes)
{
    HACCEL table = LoadAcceleratorsIndirect(bytes.data(), bytes.size());
    if (!table) return;
    const int n = CopyAcceleratorTable(table, nullptr, 0);
    if (n <= 0 || static_cast<size_t>(n) * 8 > bytes.size()) abort();
    std::vector<ACCEL> entries(static_cast<size_t>(n));
    CopyAcceleratorTable(table, entries.data(), n);
    DestroyAcceleratorTable(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    // a copy of exactly the template's length, so a read past it is seen
    const std::vector<BYTE> bytes(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: Dialog(bytes); break;
    case 1: Menu(bytes); break;
    default: Accelerators(bytes); break;
    }
    return 0;
}
