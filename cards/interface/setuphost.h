#pragma once
// What a card set-up needs of the main frame: view slots and the pane container's views, the
// card's page table, the one current card object with its notification window, and the card
// id the frame reports as current. The shell's main frame implements it; tests use a headless
// host (cards/tests/support).
#include "hardware/interfacevi.h"
#include "hardware/streamio.h"

#include <vector>

class CVerDevice;
class CVerface;
class CWnd;

namespace cards {

// A button of a page's toolbar; command -1 is a separator, command 0 ends the list.
struct ToolbarButton {
    int command = 0;
    int style = 0;
    int image = 0;
};

// One row of a card's page table, one per view slot in slot order.
struct CardPage {
    UINT command = 0;       // brings the slot's view to the front; 0 ends the table
    UINT menu = 0;          // the page's menu resource
    UINT accelerators = 0;  // its accelerator table
    const ToolbarButton* toolbar = nullptr;  // ended by command 0
    int switchImage = 0;    // 0 no switch button, negative: a separator before it
    UINT instrumentMenu = 0;  // 0 none
};

// A view slot: filled by the set-up in slot order.
struct ViewSlot {
    CWnd* bar = nullptr;
    CWnd* view = nullptr;
    int barSize = 0;
    int extra = 0;
};

class ICardSetupHost
{
public:
    virtual ~ICardSetupHost() = default;

    // Appends n empty slots; returns the index of the first.
    virtual int AllocViewSlots(int n) = 0;
    virtual std::vector<ViewSlot>& ViewSlots() = 0;
    // A view of the runtime class, a child of the pane container; null when the class is unknown.
    virtual CWnd* CreatePaneView(const char* runtimeClassName, bool mirror) = 0;
    // The scope page's view bound to the scope, placed in the slot with its bar.
    virtual CWnd* CreateScopeView(int slot, CVerDevice* scope) = 0;
    // The spectrum page's view bound to its device, placed in the slot with its form bar.
    virtual CWnd* CreateSpectrumView(int slot, CVerDevice* spectrum) = 0;
    // Installs the card's zero-terminated page table.
    virtual void SetCardToolbars(const CardPage* table) = 0;

    // The one current card object (the host owns it).
    virtual void SetCurrentCard(CardPtr card) = 0;
    virtual CVerface* GetCurrentCard() const = 0;
    // Where the card's WM_COMMNOTIFY codes and its worker's reports go.
    virtual IHostShell* NotifyShell() = 0;
    // The card id the frame reports as current.
    virtual int GetCurrentCardId() const = 0;
    virtual void SetCurrentCardId(int id) = 0;
    // The frame's standard toolbar buttons, ended by command 0.
    virtual const ToolbarButton* StandardButtons() const;
};

// The frame's standard button list.
extern const ToolbarButton kStandardButtons[];

}  // namespace cards
