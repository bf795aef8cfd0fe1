// The interface's rows of the card catalogue and its instruments in the base factory.
#include "cards/interface/cardcatalogue.h"

void RegisterInterfaceCards()
{
    // 1 and 2 are the generic card under their own id; other ids without a row get it with id 0
    for (int id : {1, 2})
        cards::catalogue::Register(id, [](cards::ICardSetupHost& host, StreamHandle stream) {
            cards::SetupGenericCard(host, std::move(stream));
        });
}
