#include "framework/resourcelanguagemanager.h"
#include "hardware/interfacevi.h"
#include "hardware/uihostshell.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/languages.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/app.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool isLangSwitch(std::string_view arg)
{
    if (arg.size() != 5 || (arg[0] != '-' && arg[0] != '/')) return false;
    CString name = CString::FromUtf8(arg.substr(1));
    return name.CompareNoCase(u"lang") == 0;
}

// The "lang" switch: "-lang 1031" or "/LANG 1031"; 0 when it is not given or not a language id.
LANGID LanguageFromCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!isLangSwitch(argv[i])) continue;
        if (i + 1 >= argc) return 0;
        char* end = nullptr;
        unsigned long id = std::strtoul(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != '\0' || id == 0 || id > 0xFFFF) {
            std::fprintf(stderr, "praxium: '%s' is not a language id; using the user's language\n", argv[i + 1]);
            return 0;
        }
        return static_cast<LANGID>(id);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!RegisterPraxiumResources()) return 1;
    // card objects report their worker's errors on this thread until the main frame takes over
    static CUiHostShell shell;
    CInterfaceVI::SetDefaultShell(&shell);
    CResourceLanguageManager& languages = GetResourceLanguageManager();

    LANGID language = LanguageFromCommandLine(argc, argv);
    if (language == 0) language = win32::GetUserDefaultUILanguage();
    languages.LoadLanguageResourceDll(language);
    languages.SetUiLanguage(language);

    CString banner;
    banner.LoadString(IDS_APP_BANNER);
    std::printf("%s\n", banner.ToUtf8().c_str());
    return 0;
}
