#include "framework/resourcelanguagemanager.h"

#include "platform/resources/tests/resbuilder.h"
#include "platform/win32/codepage.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The locale variables of one test.
class LocaleEnv
{
public:
    explicit LocaleEnv(const char* lang)
    {
        for (const char* n : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE"}) {
            const char* v = std::getenv(n);
            m_saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
        if (lang) setenv("LANG", lang, 1);
    }
    ~LocaleEnv()
    {
        for (auto& [n, v] : m_saved) {
            if (v) setenv(n, v->c_str(), 1);
            else unsetenv(n);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

class TempDir
{
public:
    TempDir()
    {
        char t[] = "/tmp/langmgrXXXXXX";
        m_path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    CString str() const { return CString::FromUtf8(m_path); }
    void write(const std::string& rel, const std::vector<BYTE>& bytes) const
    {
        fs::path p = fs::path(m_path) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    void touch(const std::string& rel) const { write(rel, {}); }

private:
    std::string m_path;
};

using B = ResBuilder;

// Block 1 (ids 0..15) of one language, with string i at index i.
std::vector<BYTE> block(std::initializer_list<std::pair<int, std::u16string>> strings)
{
    std::vector<std::u16string> s(16);
    for (auto& [i, t] : strings) s[static_cast<size_t>(i)] = t;
    return B::Block(s);
}

HMODULE adopt(const B& b)
{
    std::string error;
    auto m = CResourceModule::FromBytes(u"prog", b.bytes, error);
    EXPECT_TRUE(m) << error;
    return AdoptResourceModule(std::move(m));
}

// A satellite with one string (id 1) and one dialog (100), both in its language.
std::vector<BYTE> satellite(WORD language, std::u16string text)
{
    B b;
    b.Entry(B::Ord(6), B::Ord(1), language, block({{1, text}}));
    b.Entry(B::Ord(5), B::Ord(100), language, {static_cast<BYTE>(language & 0xFF)});
    return b.bytes;
}

class LanguageManager : public ::testing::Test
{
protected:
    // every test starts with an empty chain, whichever window test ran before it
    void SetUp() override
    {
        for (HMODULE m : AfxGetResourceChain()) FreeResourceModule(m);
    }
    void TearDown() override
    {
        AfxResetResourceLookup();
        for (HMODULE m : AfxGetResourceChain()) FreeResourceModule(m);
        win32::SetThreadUILanguage(0);
        win32::SetProcessDefaultLayout(0);
    }
    CResourceLanguageManager::Location at(const TempDir& d) { return {d.str(), u"prog"}; }
};

CString str(const ResourceString& s) { return s ? s.Text() : CString(u"<none>"); }

}  // namespace

TEST_F(LanguageManager, StringLanguageOrderInOneModule)
{
    LocaleEnv env("en_US.UTF-8");
    B b;
    b.Entry(B::Ord(6), B::Ord(1), 0x0407, block({{1, u"de"}, {5, u""}, {7, u"de"}}));
    b.Entry(B::Ord(6), B::Ord(1), 0x0409, block({{1, u"en"}, {2, u"en"}, {5, u"en"}}));
    b.Entry(B::Ord(6), B::Ord(1), 0x0000, block({{1, u"neutral"}, {2, u"neutral"}, {3, u"neutral"}}));
    b.Entry(B::Ord(6), B::Ord(1), 0x0419, block({{4, u"ru"}, {6, u"ru"}}));
    b.Entry(B::Ord(6), B::Ord(1), 0x040C, block({{4, u"fr"}}));
    AfxSetProgramModule(adopt(b));

    TempDir none;  // no satellites at all
    CResourceLanguageManager m(at(none));
    m.LoadLanguageResourceDll(0x0407);
    EXPECT_EQ(m.GetCurrentLanguage(), 0x0407);
    EXPECT_FALSE(m.GetSatellite());

    const struct
    {
        UINT id;
        const char16_t* expected;
    } cases[] = {
        {1, u"de"},       // current language
        {2, u"en"},       // fallback language
        {3, u"neutral"},  // neutral
        {4, u"fr"},       // any other, lowest id first
        {6, u"ru"},
        {5, u"en"},  // empty in the current language: the next one that has it
        {7, u"de"},
        {8, u"<none>"},
        {17, u"<none>"},  // no such block
    };
    for (const auto& c : cases) EXPECT_EQ(str(m.FindResourceString(c.id)), CString(c.expected)) << c.id;

    // through the framework once installed
    m.Install();
    CString s;
    EXPECT_TRUE(s.LoadString(3));
    EXPECT_EQ(s, CString(u"neutral"));
    EXPECT_FALSE(s.LoadString(8));
}

TEST_F(LanguageManager, SatelliteByCandidateOrderAndFreedOnChange)
{
    LocaleEnv env("fr_FR.UTF-8");
    TempDir dir;
    dir.write("1031/prog.res", satellite(0x0407, u"Deutsch"));
    dir.write("1036/prog.res", satellite(0x040C, u"Français"));
    dir.write("1040/prog.res", {1, 2, 3});  // damaged: skipped
    B own;
    own.Entry(B::Ord(6), B::Ord(1), 0x0409, block({{1, u"English"}, {2, u"English only"}}));
    AfxSetProgramModule(adopt(own));

    CResourceLanguageManager m(at(dir));
    m.Install();
    m.LoadLanguageResourceDll(1031);
    HMODULE german = m.GetSatellite();
    ASSERT_TRUE(german);
    EXPECT_EQ(ResourceModuleFromHandle(german)->GetPath(), CString::FromUtf8(dir.path() + "/1031/prog.res"));
    EXPECT_EQ(AfxGetResourceChain().front(), german);
    EXPECT_EQ(win32::GetThreadUILanguage(), 0x0407);
    EXPECT_EQ(m.GetLocaleInUse(), 0x0407u);
    CString s;
    s.LoadString(1);
    EXPECT_EQ(s, CString(u"Deutsch"));
    s.LoadString(2);  // not in the satellite: the program's own
    EXPECT_EQ(s, CString(u"English only"));

    // the same language again loads nothing new
    m.LoadLanguageResourceDll(1031);
    EXPECT_EQ(m.GetSatellite(), german);

    // the Italian satellite is damaged: the program's own resources, not the user's French
    m.LoadLanguageResourceDll(0x0410);
    EXPECT_FALSE(m.GetSatellite());
    EXPECT_EQ(ResourceModuleFromHandle(german), nullptr);  // the first one is freed
    EXPECT_EQ(AfxGetResourceChain(), (std::vector<HMODULE>{AfxGetInstanceHandle()}));
    EXPECT_EQ(m.GetCurrentLanguage(), 0x0410);
    s.LoadString(1);
    EXPECT_EQ(s, CString(u"English"));

    // Austrian German takes the German satellite: the same language in its default country
    m.LoadLanguageResourceDll(0x0C07);
    ASSERT_TRUE(m.GetSatellite());
    EXPECT_EQ(ResourceModuleFromHandle(m.GetSatellite())->GetPath(), CString::FromUtf8(dir.path() + "/1031/prog.res"));
    EXPECT_EQ(win32::GetThreadUILanguage(), 0x0407);

    // without a choice the environment's language is next
    m.LoadLanguageResourceDll(0);
    HMODULE french = m.GetSatellite();
    ASSERT_TRUE(french);
    EXPECT_EQ(ResourceModuleFromHandle(french)->GetPath(), CString::FromUtf8(dir.path() + "/1036/prog.res"));
    EXPECT_EQ(AfxGetResourceChain(), (std::vector<HMODULE>{french, AfxGetInstanceHandle()}));
    EXPECT_EQ(win32::GetThreadUILanguage(), 0x040C);
    s.LoadString(1);
    EXPECT_EQ(s, CString(u"Français"));
}

// English has no satellite: chosen under a German environment, every text is English.
TEST_F(LanguageManager, AChosenLanguageWithoutSatelliteTakesNoneOfTheEnvironment)
{
    LocaleEnv env("de_DE.UTF-8");
    TempDir dir;
    dir.write("1031/prog.res", satellite(0x0407, u"Deutsch"));
    B own;
    own.Entry(B::Ord(6), B::Ord(1), 0x0409, block({{1, u"English"}}));
    AfxSetProgramModule(adopt(own));
    CResourceLanguageManager m(at(dir));
    m.Install();
    for (LANGID english : {LANGID(0x0409), LANGID(0x0809)}) {
        m.LoadLanguageResourceDll(english);
        EXPECT_FALSE(m.GetSatellite()) << english;
        CString s;
        s.LoadString(1);
        EXPECT_EQ(s, CString(u"English")) << english;
        EXPECT_EQ(m.FindDialogTemplate(MAKEINTRESOURCE(100)).size(), 0u) << "no German dialog either";
    }
}

TEST_F(LanguageManager, NoSatelliteLeavesTheLocaleAlone)
{
    LocaleEnv env("en_US.UTF-8");
    TempDir dir;
    dir.write("1031/prog.res", satellite(0x0407, u"Deutsch"));
    CResourceLanguageManager m(at(dir));
    m.LoadLanguageResourceDll(1031);
    ASSERT_TRUE(m.GetSatellite());
    LCID before = m.GetLocaleInUse();

    m.LoadLanguageResourceDll(0x0419);  // Russian, then English (user and system): none exists
    EXPECT_FALSE(m.GetSatellite());
    EXPECT_EQ(m.GetCurrentLanguage(), 0x0419);
    EXPECT_EQ(m.GetLocaleInUse(), before);
    EXPECT_TRUE(AfxGetResourceChain().empty());
}

TEST_F(LanguageManager, DialogsByLanguageBeforeModule)
{
    LocaleEnv env("en_US.UTF-8");
    TempDir dir;
    // the satellite has dialog 100 in English (the fallback) and 101 in German
    B sat;
    sat.Entry(B::Ord(5), B::Ord(100), 0x0409, {'S'});
    sat.Entry(B::Ord(5), B::Ord(101), 0x0407, {'s'});
    sat.Entry(B::Ord(4), B::Ord(100), 0x0407, {'m'});
    dir.write("1031/prog.res", sat.bytes);
    // the program has 100 in German, 102 neutral, 103 in French only
    B own;
    own.Entry(B::Ord(5), B::Ord(100), 0x0407, {'P'});
    own.Entry(B::Ord(5), B::Ord(101), 0x0407, {'p'});
    own.Entry(B::Ord(5), B::Ord(102), 0x0000, {'n'});
    own.Entry(B::Ord(5), B::Ord(103), 0x040C, {'f'});
    own.Entry(B::Ord(14), B::Ord(1), 0x0409, {'i'});
    AfxSetProgramModule(adopt(own));

    CResourceLanguageManager m(at(dir));
    m.LoadLanguageResourceDll(1031);
    ASSERT_TRUE(m.GetSatellite());
    auto first = [](std::span<const BYTE> b) { return b.empty() ? '-' : static_cast<char>(b[0]); };

    EXPECT_EQ(first(m.FindDialogTemplate(MAKEINTRESOURCE(100))), 'P');  // current language wins over module order
    EXPECT_EQ(first(m.FindDialogTemplate(MAKEINTRESOURCE(101))), 's');  // same language: satellite first
    EXPECT_EQ(first(m.FindDialogTemplate(MAKEINTRESOURCE(102))), 'n');
    EXPECT_EQ(first(m.FindDialogTemplate(MAKEINTRESOURCE(103))), '-');  // no "any language" for templates
    EXPECT_TRUE(m.LoadDialogTemplate(MAKEINTRESOURCE(100)));
    EXPECT_FALSE(m.LoadDialogTemplate(MAKEINTRESOURCE(103)));
    EXPECT_EQ(first(m.FindMenuTemplate(MAKEINTRESOURCE(100))), 'm');

    // exactly one language along the chain; strings are not templates; icons mean icon groups
    EXPECT_EQ(first(m.FindResourceBytesInChain(MAKEINTRESOURCE(100), RT_DIALOG, 0x0409)), 'S');
    EXPECT_FALSE(m.FindResourceInChain(MAKEINTRESOURCE(1), RT_STRING, 0x0409));
    EXPECT_EQ(first(m.FindResourceBytesInChain(MAKEINTRESOURCE(1), RT_ICON, 0x0409)), 'i');

    m.Install();
    EXPECT_EQ(first(AfxFindDialogTemplate(MAKEINTRESOURCE(100))), 'P');
}

TEST_F(LanguageManager, RightToLeftForArabicAndHebrewOnly)
{
    LocaleEnv env("en_US.UTF-8");
    TempDir dir;
    CResourceLanguageManager m(at(dir));
    for (const auto& l : win32::Languages()) {
        m.SetUiLanguage(l.id);
        DWORD layout = 0;
        win32::GetProcessDefaultLayout(&layout);
        bool rtl = PRIMARYLANGID(l.id) == 0x01 || PRIMARYLANGID(l.id) == 0x0D;
        EXPECT_EQ(layout, rtl ? win32::LAYOUT_RTL : 0u) << std::hex << l.id;
        EXPECT_EQ(win32::GetThreadUILanguage(), l.id);
        EXPECT_EQ(win32::GetThreadLocale(), l.id);
    }
    EXPECT_EQ(m.SetUiLanguage(0x0401), 0x0401u);
    EXPECT_EQ(win32::GetACP(), 1256u);  // ANSI texts follow the UI language
    // 0 applies the locale in use again, on another thread as well
    LANGID other = 0;
    std::thread([&] {
        m.SetUiLanguage(0);
        other = win32::GetThreadUILanguage();
    }).join();
    EXPECT_EQ(other, 0x0401);
    m.SetUiLanguage(0x0409);
}

TEST_F(LanguageManager, SharedLibraryKeepsToItsVersionLanguages)
{
    LocaleEnv env("en_US.UTF-8");
    B own;
    own.Entry(B::Ord(16), B::Ord(1), 0x0407, {0});
    AfxSetProgramModule(adopt(own));
    TempDir dir;
    CResourceLanguageManager m({dir.str(), u"prog", CResourceLanguageManager::ModuleKind::SharedLibrary});
    win32::SetThreadUILanguage(0x0419);
    EXPECT_EQ(m.SetUiLanguage(0x0C07), 0x0C07u);  // German is carried
    EXPECT_EQ(win32::GetThreadLocale(), 0x0C07u);
    EXPECT_EQ(m.SetUiLanguage(0x040C), 0x0409u);  // French is not: the fallback
    EXPECT_EQ(win32::GetThreadUILanguage(), 0x0419);  // a library leaves the UI language alone
}

TEST_F(LanguageManager, FindLocalizedFileOrder)
{
    LocaleEnv env("en_US.UTF-8");
    TempDir dir;
    const char* files[] = {"1031/Manual.pdf", "DEU/Manual.pdf", "ManualDEU.pdf", "Manual.pdf"};
    for (const char* f : files) dir.touch(f);
    CResourceLanguageManager m(at(dir));

    for (const char* f : files) {
        CString folder = dir.str() + u"/";  // a trailing separator is dropped
        ASSERT_TRUE(m.FindLocalizedFile(folder, u"Manual.pdf", 1031)) << f;
        EXPECT_EQ(folder, CString::FromUtf8(dir.path() + "/" + f));
        fs::remove(fs::path(dir.path()) / f);
    }
    CString folder = dir.str();
    EXPECT_FALSE(m.FindLocalizedFile(folder, u"Manual.pdf", 1031));
    EXPECT_TRUE(folder.IsEmpty());

    // language 0 is the current language; an empty folder is the program's; case may differ
    fs::remove_all(fs::path(dir.path()) / "1031");
    fs::remove_all(fs::path(dir.path()) / "DEU");
    dir.touch("deu/Help.chm");
    m.LoadLanguageResourceDll(1031);
    folder.Empty();
    ASSERT_TRUE(m.FindLocalizedFile(folder, u"HELP.CHM"));
    EXPECT_EQ(folder, CString::FromUtf8(dir.path() + "/deu/Help.chm"));
    // folders written with backslashes
    CString back = dir.str();
    back.Replace(u'/', u'\\');
    ASSERT_TRUE(m.FindLocalizedFile(back, u"Help.chm", 1031));
    EXPECT_EQ(back, CString::FromUtf8(dir.path() + "/deu/Help.chm"));
}

TEST_F(LanguageManager, ProgramModuleAndGermanSatellite)
{
    LocaleEnv env("en_US.UTF-8");
    HMODULE own = RegisterPraxiumResources();
    ASSERT_TRUE(own);
    EXPECT_EQ(AfxGetInstanceHandle(), own);
    CResourceLanguageManager m({CString::FromUtf8(PRAXIUM_BIN_DIR), u"praxium"});
    m.Install();

    CString s;
    m.LoadLanguageResourceDll(0x0409);
    EXPECT_FALSE(m.GetSatellite());
    s.LoadString(AFX_IDP_FAILED_MEMORY_ALLOC);
    EXPECT_EQ(s, CString(u"Insufficient memory to perform operation."));

    m.LoadLanguageResourceDll(0x0407);
    ASSERT_TRUE(m.GetSatellite());
    s.LoadString(AFX_IDP_FAILED_MEMORY_ALLOC);
    EXPECT_EQ(s, CString(u"Zu wenig Arbeitsspeicher für diesen Vorgang."));
    s.LoadString(IDS_APP_BANNER);
    EXPECT_EQ(s, CString(u"PRAXIUM Labor- und Trainingssystem"));

    // the program's version information, in English (United States)
    HRSRC v = FindResourceEx(own, RT_VERSION, MAKEINTRESOURCE(1), 0x0409);
    ASSERT_TRUE(v);
    auto bytes = ResourceBytes(own, v);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    EXPECT_NE(text.find(u"VARONEX"), std::u16string::npos);
    EXPECT_NE(text.find(u"PRAXIUM"), std::u16string::npos);
}
