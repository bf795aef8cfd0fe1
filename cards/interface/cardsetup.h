#pragma once
// The set-up every card follows, as one routine each card's set-up calls with its own parts:
// create the card object, give it the stream, make it current, give it the frame's notification
// window, create its devices (and check the card while the stream is connected), create its
// views in their slots and install its page table.
#include "cards/interface/setuphost.h"

#include <functional>
#include <optional>

class CVerface;

namespace cards {

// The card check after the devices: identifier, item and card-bus address of the version query,
// and the firmware version the program needs (0: only whether the card answers).
struct CardCheck {
    BYTE identifier = 0;
    BYTE item = 0;
    BYTE busAddress = 1;
    WORD requiredVersion = 0;
};

struct CardSetupParts {
    // Step 1: the card object of the row's class.
    std::function<CVerface*()> create;
    // Step 5's check; none for cards without one.
    std::optional<CardCheck> check;
    // Step 6: how many view slots the card fills (0: no views), and whether the card reserved
    // them before step 1 (cards 50 and 56).
    int viewSlots = 0;
    bool slotsReserved = false;
    // Step 6: the views in slot order, from the first of the card's slots.
    std::function<void(ICardSetupHost& host, CVerface& card, int firstSlot)> createViews;
    // Step 7: the page table, zero-terminated.
    const CardPage* pages = nullptr;
};

struct CardSetupResult {
    CVerface* card = nullptr;
    // The card's firmware version from the check; 0 when it did not answer; empty when no
    // check ran (none named, or the stream is not connected).
    std::optional<WORD> cardVersion;
};

CardSetupResult RunCardSetup(ICardSetupHost& host, StreamHandle stream, const CardSetupParts& parts);

// The generic card's page table: one row, page 59648, menu 510, accelerators 600, the frame's
// standard buttons, no switch button, no instrument menu.
const CardPage* GenericPages();

}  // namespace cards
