// The module built by the CMake function from fixture/: windres output read back.
#include "platform/resources/chain.h"
#include "platform/win32/languages.h"
#include "resources/resfixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Collects the names of one type in the order of enumeration and writes numbers as "#1001". The
// vector travels through the LONG_PTR argument because the callback captures nothing.
std::vector<std::u16string> names(HMODULE h, LPCTSTR type)
{
    std::vector<std::u16string> out;
    EnumResourceNames(
        h, type,
        [](HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR p) {
            auto* v = reinterpret_cast<std::vector<std::u16string>*>(p);
            // Has to come before name is used as text, since a numbered name is not a pointer to
            // characters.
            if (IS_INTRESOURCE(name))
                v->push_back(CString::Formatted(u"#%u", unsigned(reinterpret_cast<uintptr_t>(name))).str());
            else
                v->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&out));
    return out;
}

}  // namespace

TEST(WindresModule, EmbeddedImageReadsBack)
{
    // The handle is not freed here, so the module stays registered after the test.
    HMODULE h = RegisterResFixtureResources();
    ASSERT_TRUE(h);
    EXPECT_EQ(RegisterResFixtureResources(), h);  // once only
    EXPECT_EQ(ResourceModuleFromHandle(h)->GetName(), CString(u"resfixture"));

    // numbered custom types, named and numbered entries in the platform's order
    EXPECT_EQ(names(h, MAKEINTRESOURCE(301)), (std::vector<std::u16string>{u"ALPHA", u"LAYOUTS", u"#1001"}));
    // Asks for language 0 exactly, so no fallback can hide a wrong language in the built file.
    HRSRC r = FindResourceEx(h, MAKEINTRESOURCE(300), MAKEINTRESOURCE(300), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(SizeofResource(h, r), 6u);  // payload.bin, "hello\n"
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(h, r)), "hello\n", 6), 0);
    EXPECT_TRUE(FindResource(h, MAKEINTRESOURCE(302), MAKEINTRESOURCE(302)));
    EXPECT_TRUE(FindResource(h, MAKEINTRESOURCE(304), MAKEINTRESOURCE(304)));
    // The fixture's name is "LAYOUTS", so this also shows that case does not matter.
    EXPECT_TRUE(FindResource(h, u"layouts", MAKEINTRESOURCE(301)));

    // The string lookup below gives no language, so the thread's UI language decides, and English
    // comes first.
    win32::SetThreadUILanguage(0x0409);
    EXPECT_EQ(FindResourceStringIn(h, 1).Text(), CString(u"Hello"));
    EXPECT_TRUE(FindResourceEx(h, RT_DIALOG, MAKEINTRESOURCE(100), 0x0409));
    EXPECT_FALSE(FindResourceEx(h, RT_DIALOG, MAKEINTRESOURCE(100), 0x0407));  // German is in the satellite
}

TEST(WindresModule, GermanSatelliteSitsInItsLanguageFolder)
{
    std::string error;
    // The folder name 1031 is the language id 0x0407 in decimal.
    HMODULE de = LoadResourceModule(CString::FromUtf8(RESFIXTURE_SATELLITES "/1031/resfixture.res"), &error);
    ASSERT_TRUE(de) << error;
    EXPECT_EQ(FindResourceStringIn(de, 1, 0x0407).Text(), CString(u"Grüß Gott"));
    // Ids 1 and 2 share block 1, so the German block exists and its slot 2 is empty, which counts
    // as missing.
    EXPECT_FALSE(FindResourceStringIn(de, 2, 0x0407));   // only English has it
    EXPECT_FALSE(FindResourceStringIn(de, 17, 0x0407));  // empty in German
    // The counterpart of the check on the main module, which has this dialog in English but not in
    // German.
    EXPECT_TRUE(FindResourceEx(de, RT_DIALOG, MAKEINTRESOURCE(100), 0x0407));
    FreeResourceModule(de);
}
