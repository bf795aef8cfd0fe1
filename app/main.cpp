#include "platform/mfc/cstring.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CString banner(u"PRAXIUM laboratory and training system");
    std::printf("%s\n", banner.ToUtf8().c_str());
    return 0;
}
