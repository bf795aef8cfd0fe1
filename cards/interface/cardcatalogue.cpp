/*
 * Maps card ids to set-up routines in one mutex-guarded table and runs the chosen routine on a
 * host. Lookups go through RowOf, but Register stores the id as given, so a shared set-up belongs
 * under 80, 500 or 600, not 81, 501 or 601.
 */
#include "cards/interface/cardcatalogue.h"

#include "cards/interface/cardsetup.h"

#include <map>
#include <mutex>

namespace cards {

namespace {

std::mutex& CatalogueLock()
{
    static std::mutex m;
    return m;
}

std::map<int, CardSetup>& Rows()
{
    // Function-local, so the map exists even when another unit's static initialiser is the first
    // to register.
    static std::map<int, CardSetup> rows;
    return rows;
}

CardSetup Find(int cardId)
{
    // Copying the function under the lock lets the set-up itself run unlocked, so it may call
    // Register or HasRow without deadlocking.
    std::lock_guard l(CatalogueLock());
    auto it = Rows().find(catalogue::RowOf(cardId));
    return it == Rows().end() ? CardSetup{} : it->second;
}

}  // namespace

namespace catalogue {

void Register(int cardId, CardSetup setup)
{
    std::lock_guard l(CatalogueLock());
    if (setup)
        Rows()[cardId] = std::move(setup);
    else
        Rows().erase(cardId);
}

int RowOf(int cardId)
{
    switch (cardId) {
    case 81:
        return 80;
    case 501:
        return 500;
    case 601:
        return 600;
    default:
        return cardId;
    }
}

bool HasRow(int cardId) { return static_cast<bool>(Find(cardId)); }

}  // namespace catalogue

void SetupGenericCard(ICardSetupHost& host, StreamHandle stream)
{
    CardSetupParts parts;
    parts.pages = GenericPages();
    RunCardSetup(host, std::move(stream), parts);
}

void SetupCard(ICardSetupHost& host, int cardId, StreamHandle stream)
{
    const CardSetup setup = Find(cardId);
    if (!setup) {
        host.SetCurrentCardId(0);
        SetupGenericCard(host, std::move(stream));
        return;
    }
    // the 600/601 set-up reads the id it was chosen for
    host.SetCurrentCardId(cardId);
    setup(host, std::move(stream));
}

}  // namespace cards
