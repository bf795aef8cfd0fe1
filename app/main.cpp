#include "cards/registration.h"
#include "resources/praxium.h"
#include "shell/frame/theapp.h"

CTheApp theApp;

int main(int argc, char** argv)
{
    if (!RegisterPraxiumResources()) return 1;
    // the card catalogue and the instruments of every card family
    cards::RegisterAllCards();
    return AfxWinMain(argc, argv);
}
