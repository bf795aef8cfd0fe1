#include "app/praxiumapp.h"
#include "resources/praxium.h"

CPraxiumApp theApp;

int main(int argc, char** argv)
{
    if (!RegisterPraxiumResources()) return 1;
    return AfxWinMain(argc, argv);
}
