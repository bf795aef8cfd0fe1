// The interface's rows of the card catalogue and its instruments in the base factory.
#include "cards/interface/cardcatalogue.h"
#include "cards/interface/cardsetup.h"

namespace {
// Card 10 runs on the interface's own instruments: the generic card with the card's page and its
// instrument menu.
const cards::CardPage kCard10Pages[] = {
    {59648, 511, 600, cards::kStandardButtons, 0, 530},
    {},
};
}  // namespace

void RegisterInterfaceCards()
{
    // 1 and 2 are the generic card under their own id; other ids without a row get it with id 0
    for (int id : {1, 2})
        cards::catalogue::Register(id, [](cards::ICardSetupHost& host, StreamHandle stream) {
            cards::SetupGenericCard(host, std::move(stream));
        });
    cards::catalogue::Register(10, [](cards::ICardSetupHost& host, StreamHandle stream) {
        cards::SetupGenericCard(host, std::move(stream));
        host.SetCardToolbars(kCard10Pages);
    });
}
