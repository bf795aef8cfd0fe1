#include "app/praxiumapp.h"
#include "cards/registration.h"
#include "hardware/interfacevi.h"
#include "hardware/uihostshell.h"
#include "resources/praxium.h"

CPraxiumApp theApp;

int main(int argc, char** argv)
{
    if (!RegisterPraxiumResources()) return 1;
    // card objects report their worker's errors on this thread until the main frame takes over
    static CUiHostShell shell;
    CInterfaceVI::SetDefaultShell(&shell);
    // the card catalogue and the instruments of every card family
    cards::RegisterAllCards();
    return AfxWinMain(argc, argv);
}
