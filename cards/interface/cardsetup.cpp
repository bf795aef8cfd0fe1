/*
 * Brings up a card in a fixed order, with defaults for a missing creator or page table. The host
 * gets the card before the devices are created, and the views follow the devices, so creating a
 * view can rely on both.
 */
#include "cards/interface/cardsetup.h"

#include "hardware/verface.h"

namespace cards {

const ToolbarButton kStandardButtons[] = {
    {8052, 0, 0}, {8053, 0, 1}, {-1, 0, 0}, {57608, 0, 2}, {-1, 0, 0}, {8057, 0, 8}, {8056, 0, 9},
    {-1, 0, 0},   {8054, 0, 10}, {8055, 0, 11}, {-1, 0, 0}, {9008, 0, 34}, {-1, 0, 0}, {8061, 8, 12},
    {0, 0, 0},
};

const ToolbarButton* ICardSetupHost::StandardButtons() const { return kStandardButtons; }

const CardPage* GenericPages()
{
    static const CardPage pages[] = {
        {59648, 510, 600, kStandardButtons, 0, 0},
        {},
    };
    return pages;
}

CardSetupResult RunCardSetup(ICardSetupHost& host, StreamHandle stream, const CardSetupParts& parts)
{
    CardSetupResult result;
    // 1
    CVerface* card = parts.create ? parts.create() : new CVerface;
    // The host takes ownership at step 3; the raw pointer stays in use until the return, so the
    // host must keep the card alive that long.
    CardPtr owner(card);
    // 2
    card->AttachStream(std::move(stream));
    // 3
    host.SetCurrentCard(std::move(owner));
    // 4
    card->SetShell(host.NotifyShell());
    // 5
    card->CreateDevices();
    if (parts.check && card->IsConnected()) {
        const CardCheck& c = *parts.check;
        result.cardVersion = card->CheckCardFirmware(c.identifier, c.item, c.busAddress, c.requiredVersion);
    }
    // 6
    if (parts.viewSlots > 0) {
        // Reserved slots are taken as the last ones: 6 slots with viewSlots 2 give first 4, so
        // none may be added after the reservation.
        int first = parts.slotsReserved ? static_cast<int>(host.ViewSlots().size()) - parts.viewSlots
                                        : host.AllocViewSlots(parts.viewSlots);
        if (parts.createViews) parts.createViews(host, *card, first);
    }
    // 7
    host.SetCardToolbars(parts.pages ? parts.pages : GenericPages());
    result.card = card;
    return result;
}

}  // namespace cards
