#pragma once
// Fills the card catalogue and the interface's instrument factory with every card family and
// instrument group of the build. Safe to call more than once; the program calls it at start,
// the card tests in their fixtures.

namespace cards {

void RegisterAllCards();

}  // namespace cards
