#pragma once
// The card catalogue: from a toolset's card id to the set-up of its card. Each card family adds
// its rows when it registers; ids without a row get the generic card. 81, 501 and 601 share the
// set-ups of 80, 500 and 600.
#include "cards/interface/setuphost.h"

#include <functional>

namespace cards {

// A card's set-up: builds the card on the stream in the host's frame.
using CardSetup = std::function<void(ICardSetupHost& host, StreamHandle stream)>;

namespace catalogue {

// Replaces the set-up of the id; an empty one removes it.
void Register(int cardId, CardSetup setup);
// The id whose row serves the card (81 -> 80, 501 -> 500, 601 -> 600; the id itself otherwise).
int RowOf(int cardId);
// True when the card (or the card it shares with) has a row.
bool HasRow(int cardId);

}  // namespace catalogue

// Runs the card's set-up on the host: its row's set-up with the frame's current id set to the
// card id while it runs, or the generic card with the current id 0 for an id without a row.
void SetupCard(ICardSetupHost& host, int cardId, StreamHandle stream);

// The generic card: a plain interface object, steps 1 to 5 and the one-row page table.
void SetupGenericCard(ICardSetupHost& host, StreamHandle stream);

}  // namespace cards
