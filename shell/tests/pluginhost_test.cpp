// The plug-in host with the sample plug-in library, registered in this test's own registry and
// created by class id: links, menus, commands, properties, workspaces, help and instruments.
#include "shell/pluginhost.h"
#include "tests/plugins/sampleplugin.h"

#include "platform/mfc/file.h"
#include "platform/resources/chain.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/library.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the main window: fields set by a test decide what the host is told, and the
// vectors record what the host asked for, in order.
struct FakeFrame : IPlugInFrame
{
    bool card = false;
    bool cardToolset = false;
    int cardInstruments = 0;
    bool cardVisible = false;
    std::vector<UINT> shownInstruments;
    std::vector<int> toggledInstruments;
    std::vector<bool> showAll;
    std::vector<CString> helpFiles;

    // Not a real window, just a value other than null, so that a plug-in can report whether it was
    // given one.
    HWND GetMainWindowHandle() override { return reinterpret_cast<HWND>(uintptr_t{0x1000}); }
    bool HasCardObject() override { return card; }
    bool ShowCardInstrument(UINT id) override
    {
        shownInstruments.push_back(id);
        return true;
    }
    int GetCardInstrumentCount() override { return cardInstruments; }
    bool AnyCardInstrumentVisible() override { return cardVisible; }
    void ShowCardInstruments(bool show) override { showAll.push_back(show); }
    void ToggleCardInstrument(int index) override { toggledInstruments.push_back(index); }
    bool IsCardToolset() override { return cardToolset; }
    void ShowHelpFile(const CString& file) override { helpFiles.push_back(file); }
};

std::u16string Text(REFGUID g)
{
    // A GUID in braces has 38 characters, and the zero makes 39; a smaller buffer would make
    // StringFromGUID2 fail.
    OLECHAR b[39];
    StringFromGUID2(g, b, 39);
    return b;
}

// One "PlugIn" element: its text and its attributes as written.
struct PlugInElement
{
    // Normally a class id in braces. The loading case also puts in texts that are not valid ids.
    std::u16string text;
    // Goes into the tag unescaped, so it has to be well-formed XML such as SubMenu="false".
    std::u16string attributes;
};
PlugInElement El(REFCLSID clsid, std::u16string attributes = u"") { return {Text(clsid), std::move(attributes)}; }

// A frame, a host and the toolset element its plug-ins came from.
struct Toolset
{
    // Declared before the host, which is constructed from it. Members are destroyed in reverse
    // order, so the frame is still there while the host goes away.
    FakeFrame frame;
    CPlugInHost host{frame};
    XmlDocument doc;
    int loaded = 0;

    explicit Toolset(const std::vector<PlugInElement>& plugIns)
    {
        std::u16string xml = u"<Toolset Ident=\"1000\">";
        for (const PlugInElement& p : plugIns) xml += u"<PlugIn " + p.attributes + u">" + p.text + u"</PlugIn>";
        xml += u"</Toolset>";
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(doc.LoadXml(CString(xml)));
        loaded = host.LoadPlugIns(doc.SelectSingleNode(u"Toolset"));
    }
    // What plug-in i tells about itself, asked directly (enabled or not).
    CString Seen(int i, int property)
    {
        // Goes past the host's name lookup and its enabled check, so a test can also show that a
        // disabled plug-in received nothing.
        CString v;
        host.GetPlugInRecord(i).m_pPlugIn->GetProperty(property, &v);
        return v;
    }
    void Set(int i, int property, const CString& value)
    {
        host.GetPlugInRecord(i).m_pPlugIn->SetProperty(property, &value);
    }
};

std::vector<BYTE> Store(CPlugInHost& host)
{
    CMemFile file;
    {
        // The inner block ends the archive before the bytes are taken; its destructor flushes the
        // buffer, and without that the end of the section could be missing.
        CArchive ar(&file, CArchive::store);
        host.SerializePlugIns(ar);
    }
    return file.GetBytes();
}

// Reads the bytes into the host; the number of bytes the section took.
size_t Load(CPlugInHost& host, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    host.SerializePlugIns(ar);
    // Counts what is left by reading on through the same archive. The file's own position would
    // mislead, since the archive reads ahead into its buffer. With 20 bytes and 16 left over, the
    // section took 4.
    size_t left = 0;
    BYTE b;
    while (ar.Read(&b, 1) == 1) ++left;
    return bytes.size() - left;
}

CString ItemText(HMENU menu, int pos)
{
    char16_t b[128] = {};
    // Asked by position, because popups and separators have no usable id. A text over 127
    // characters would be cut.
    GetMenuString(menu, static_cast<UINT>(pos), b, 128, MF_BYPOSITION);
    return b;
}

// The menu's items as "text=id" (popups "text>[...]", separators "-").
std::string Describe(HMENU menu)
{
    std::string s;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (i) s += " ";
        // Popups are recognised first, as they have no command id, and are described by recursion.
        // A true separator prints "-", while a string item whose text is a dash prints with its
        // id, as in "-=59647".
        if (HMENU sub = GetSubMenu(menu, i)) {
            s += ItemText(menu, i).ToUtf8() + ">[" + Describe(sub) + "]";
        } else if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
            s += "-";
        } else {
            s += ItemText(menu, i).ToUtf8() + "=" + std::to_string(GetMenuItemID(menu, i));
        }
    }
    return s;
}

class PlugInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the menu texts come from the program's strings
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
    }
    static void SetUpTestSuite()
    {
        // Must exist before the library registers itself, so that the entries go into the test's
        // own registry. All tests of the suite share it.
        s_registry = std::make_unique<TempRegistry>();
        const std::u16string path =
            win32::Utf8ToUtf16(std::filesystem::canonical(SAMPLE_PLUGIN_PATH).string());
        win32::HLIBRARY lib = win32::LoadLibraryFromPath(path);
        ASSERT_NE(lib, nullptr);
        // Registers by calling the library's own export, the way a registration tool would. The
        // library is then released, so the tests have to load it again by class id.
        auto doRegister = reinterpret_cast<LPFNREGISTERSERVER>(win32::GetProcAddress(lib, kDllRegisterServer));
        ASSERT_NE(doRegister, nullptr);
        ASSERT_EQ(doRegister(), S_OK);
        win32::FreeLibrary(lib);
    }
    static void TearDownTestSuite()
    {
        // Unloads the plug-in library before the registry it was found through is removed.
        CoFreeUnusedLibraries();
        s_registry.reset();
    }
    static std::unique_ptr<TempRegistry> s_registry;
};
std::unique_ptr<TempRegistry> PlugInHost::s_registry;

}  // namespace

// The sample library registered itself under the plug-in category.
TEST_F(PlugInHost, SampleIsRegisteredUnderThePlugInCategory)
{
    HKEY key = nullptr;
    const std::u16string implemented =
        u"CLSID\\" + Text(CLSID_SampleScope) + u"\\Implemented Categories\\" + Text(CATID_PraxiumPlugIns);
    ASSERT_EQ(win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, implemented.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    win32::RegCloseKey(key);
    const std::u16string category = u"Component Categories\\" + Text(CATID_PraxiumPlugIns);
    ASSERT_EQ(win32::RegOpenKeyEx(HKEY_CLASSES_ROOT, category.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char16_t text[130] = {};
    // Leaves out the last unit of the zeroed buffer, so the text is terminated even if the stored
    // value has no zero of its own.
    DWORD size = sizeof text - 2;
    EXPECT_EQ(win32::RegQueryValueEx(key, u"0", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), kPraxiumPlugInsDescription);
    win32::RegCloseKey(key);
}

TEST_F(PlugInHost, Cases)
{
    // scopeOff is a class of its own that also answers to the name Scope but is disabled; several
    // cases rely on the shared name.
    const PlugInElement scope = El(CLSID_SampleScope), meter = El(CLSID_SampleMeter),
                        scopeOff = El(CLSID_SampleScopeDisabled);
    struct Case
    {
        const char* what;
        std::vector<PlugInElement> plugIns;
        std::function<void(Toolset&)> check;
    };
    // Each case runs on a fresh Toolset built from its list, and the index passed to Seen and Set
    // counts the plug-ins that were loaded, not the elements.
    const Case cases[] = {
        {"loading: bad texts, unregistered classes and a refused Initialize are skipped",
         {El(CLSID_SampleRefusing), {u"Scope", u""}, {Text(CLSID_SampleScope).substr(1, 36), u""}, El(CLSID{1, 2, 3, {4}}),
          scope, meter},
         [](Toolset& t) {
             // Four of the six elements drop out: a class that refuses Initialize, the text
             // "Scope", an id without its braces, and an unregistered id. The remaining two close
             // up to indices 0 and 1.
             ASSERT_EQ(t.loaded, 2);
             EXPECT_EQ(t.Seen(0, kSampleMainWindow), u"1");
             EXPECT_EQ(t.Seen(1, kSampleMainWindow), u"1");
             CString name;
             t.host.GetPlugInRecord(1).m_pPlugIn->GetName(&name);
             EXPECT_EQ(name, u"Meter");
             EXPECT_TRUE(t.host.GetPlugInRecord(0).m_bSubMenu);
             EXPECT_EQ(t.host.GetPlugInRecord(0).m_nMenu, 0);
             // This extra reference keeps the plug-in alive after UnloadPlugIns, so it can still
             // be asked whether it was terminated.
             CComPtr<IPraxiumPlugIn> kept = t.host.GetPlugInRecord(0).m_pPlugIn;
             t.host.UnloadPlugIns();
             EXPECT_EQ(t.host.GetPlugInCount(), 0);
             CString terminated;
             kept->GetProperty(kSampleTerminated, &terminated);
             EXPECT_EQ(terminated, u"1");
         }},
        {"link 5 with two plug-ins and no card does nothing",
         {scope, meter},
         [](Toolset& t) {
             // A bare number names no plug-in, so with two loaded there is no single target and
             // neither gets a command.
             EXPECT_FALSE(t.host.OpenPlugInLink(u"5"));
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"");
             EXPECT_EQ(t.Seen(1, kSampleCommands), u"");
         }},
        {"link 5 with the one plug-in and no card opens its instrument 10005",
         {scope},
         [](Toolset& t) {
             // The link number is added to 10000, so 5 becomes command 10005.
             EXPECT_TRUE(t.host.OpenPlugInLink(u"5"));
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"10005");
         }},
        {"link 5 with the one plug-in disabled reports false", {scopeOff},
         [](Toolset& t) {
             EXPECT_FALSE(t.host.OpenPlugInLink(u"5"));
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"");
         }},
        {"link 5 with a card object goes to the card",
         {scope},
         [](Toolset& t) {
             t.frame.card = true;
             EXPECT_TRUE(t.host.OpenPlugInLink(u"5"));
             // With a card the same id 10005 goes to the frame, and the plug-in must see nothing.
             EXPECT_EQ(t.frame.shownInstruments, std::vector<UINT>{10005});
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"");
         }},
        {"link Scope:3 reaches every enabled plug-in named Scope with 10003",
         {scope, scopeOff, meter, scope},
         [](Toolset& t) {
             // All plug-ins of that name are served, not just the first: indices 0 and 3 receive
             // 10003, while the disabled namesake and Meter are passed over.
             EXPECT_TRUE(t.host.OpenPlugInLink(u"Scope:3"));
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"10003");
             EXPECT_EQ(t.Seen(1, kSampleCommands), u"");
             EXPECT_EQ(t.Seen(2, kSampleCommands), u"");
             EXPECT_EQ(t.Seen(3, kSampleCommands), u"10003");
             EXPECT_FALSE(t.host.OpenPlugInLink(u"scope:3"));  // names compare exactly
             EXPECT_FALSE(t.host.OpenPlugInLink(u"Nobody:3"));
         }},
        {"a link of three parts is the number form: its first part, no number, is 0",
         {scope},
         [](Toolset& t) {
             // Two colons no longer make a name and a number. "Scope" is read as a number, gives
             // 0, and with one plug-in loaded opens 10000 + 0.
             EXPECT_TRUE(t.host.OpenPlugInLink(u"Scope:2:3"));
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"10000");
         }},
        {"SubMenu false puts the three items straight into the view's instruments menu",
         {El(CLSID_SampleScope, u"SubMenu=\"false\"")},
         [](Toolset& t) {
             HMENU view = CreatePopupMenu();
             AppendMenu(view, MF_STRING, 10900, u"Card 1");
             AppendMenu(view, MF_STRING, kInstrumentsPlaceholder, u"-");
             EXPECT_EQ(t.host.BuildPlugInMenus(view), view);
             // The placeholder stays where it was, with a real separator in front and the items
             // behind it. Their ids are handed out from 11000 in menu order.
             EXPECT_EQ(Describe(view), "Card 1=10900 - -=59647 &Run=11000 &Stop=11001 S&ettings=11002");
             int index;
             UINT own;
             // A menu id leads back to the plug-in's index and to its own command id; 11002 is the
             // third item of plug-in 0.
             ASSERT_TRUE(t.host.LookUpCommand(11002, index, own));
             EXPECT_EQ(index, 0);
             EXPECT_EQ(own, kSampleSettings);
             EXPECT_FALSE(t.host.LookUpCommand(11003, index, own));
             DestroyMenu(view);
         }},
        {"one plug-in without a view menu: its renumbered menu is the instruments menu, again on the next build",
         {El(CLSID_SampleScope, u"Menu=\"1\"")},
         [](Toolset& t) {
             // Built twice to show that numbering starts afresh: if the first build's entries were
             // kept, the second menu would begin at 11003.
             for (int build = 0; build < 2; ++build) {
                 HMENU menu = t.host.BuildPlugInMenus(nullptr);
                 ASSERT_NE(menu, nullptr);
                 // Numbering goes on into the nested popup, and the separator uses up no id.
                 EXPECT_EQ(Describe(menu), "&Run=11000 - &More>[&Stop=11001 S&ettings=11002]");
                 int index;
                 UINT own;
                 ASSERT_TRUE(t.host.LookUpCommand(11001, index, own));
                 EXPECT_EQ(own, kSampleStop);
                 DestroyMenu(menu);
             }
         }},
        {"several plug-ins without a view menu: popups in a new menu, placed in front of the last popup",
         {scope, meter},
         [](Toolset& t) {
             HMENU menu = t.host.BuildPlugInMenus(nullptr);
             // One id range runs across all plug-ins: Scope takes 11000 to 11002 and Meter carries
             // on at 11003.
             EXPECT_EQ(Describe(menu), "Scope>[&Run=11000 &Stop=11001 S&ettings=11002] "
                                       "Meter>[&Run=11003 &Stop=11004 S&ettings=11005]");
             int index;
             UINT own;
             ASSERT_TRUE(t.host.LookUpCommand(11003, index, own));
             EXPECT_EQ(index, 1);
             EXPECT_EQ(own, kSampleRun);
             HMENU bar = CreateMenu();
             AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"&File");
             AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"&Help");
             // Takes the place of the last popup, which moves one to the right: File, Help becomes
             // File, Instruments, Help.
             CPlugInHost::InsertInstrumentsMenu(bar, menu);
             EXPECT_EQ(ItemText(bar, 1), u"&Instruments");
             EXPECT_EQ(GetSubMenu(bar, 1), menu);
             EXPECT_EQ(ItemText(bar, 2), u"&Help");
             // Destroys the inserted menu too, as it now belongs to the bar; destroying it
             // separately would be a second time.
             DestroyMenu(bar);
         }},
        {"commands need an enabled plug-in, updates swap the id without asking",
         {scope, scopeOff},
         [](Toolset& t) {
             // Building assigns the command ids. The menu itself is not needed afterwards, since
             // the host keeps the table.
             DestroyMenu(t.host.BuildPlugInMenus(nullptr));
             // With three commands each, 11001 is the enabled plug-in's second, 11004 the disabled
             // one's second, and 11010 lies past the end. Just the first arrives, translated to
             // the plug-in's own id 101.
             t.host.RunPlugInCommand(11001);
             t.host.RunPlugInCommand(11004);
             t.host.RunPlugInCommand(11010);
             EXPECT_EQ(t.Seen(0, kSampleCommands), u"101");
             EXPECT_EQ(t.Seen(1, kSampleCommands), u"");
             CTestCmdUI ui;
             ui.m_nID = 11004;
             t.host.UpdatePlugInCommand(&ui);
             // Unlike a command, an update does reach a disabled plug-in. It sees its own id
             // during the call, and the menu id is back in place afterwards.
             EXPECT_EQ(t.Seen(1, kSampleUpdates), u"101");
             EXPECT_FALSE(ui.m_bEnabled);
             EXPECT_EQ(ui.m_nID, 11004u);
         }},
        {"properties: the first plug-in of the name answers when enabled",
         {scopeOff, scope, meter},
         [](Toolset& t) {
             CString v = u"stale";
             // The first Scope is disabled, and the search does not go on to the enabled one
             // behind it. The stale text is cleared even though the call fails.
             EXPECT_FALSE(t.host.GetPlugInProperty(u"Scope", kSampleValue1, v));
             EXPECT_EQ(v, u"");
             EXPECT_TRUE(t.host.SetPlugInProperty(u"Meter", kSampleValue2, u"mA"));
             EXPECT_TRUE(t.host.GetPlugInProperty(u"Meter", kSampleValue2, v));
             EXPECT_EQ(v, u"mA");
             EXPECT_FALSE(t.host.GetPlugInProperty(u"Meter", 55, v));
             // Carries no plug-in name: the result is true if a plug-in accepts the kind, and
             // false for 99, which none here knows.
             EXPECT_TRUE(t.host.PlugInsInterfaceCommand(kSampleInterfaceKind, u"RELAY 1"));
             EXPECT_EQ(t.Seen(2, kSampleInterfaceKind), u"RELAY 1");
             EXPECT_FALSE(t.host.PlugInsInterfaceCommand(99, u"RELAY 1"));
         }},
        {"an empty name with plug-ins loaded fails the script call with E_FAIL",
         {scope},
         [](Toolset& t) {
             CString v;
             bool ok = true;
             // E_FAIL is an error raised in the script, unlike a property that is merely not
             // found. It needs at least one loaded plug-in; the next case shows the same call
             // without any.
             EXPECT_EQ(t.host.ScriptGetProperty(u"", kSampleValue1, v), E_FAIL);
             EXPECT_EQ(t.host.ScriptSetProperty(u"", kSampleValue1, u"2", ok), E_FAIL);
             EXPECT_EQ(t.host.ScriptGetProperty(u"Scope", kSampleValue1, v), S_OK);
             EXPECT_EQ(v, u"1.5");
         }},
        {"without plug-ins an empty name gives an empty text and false",
         {},
         [](Toolset& t) {
             CString v = u"stale";
             bool ok = true;
             // With nothing loaded the empty name is no error: S_OK, with the output cleared
             // instead of left stale.
             EXPECT_EQ(t.host.ScriptGetProperty(u"", kSampleValue1, v), S_OK);
             EXPECT_EQ(v, u"");
             EXPECT_EQ(t.host.ScriptSetProperty(u"", kSampleValue1, u"2", ok), S_OK);
             EXPECT_FALSE(ok);
             EXPECT_EQ(t.host.BuildPlugInMenus(nullptr), nullptr);
         }},
        {"a workspace written with one plug-in while two are loaded skips the section",
         {scope, meter},
         [](Toolset& t) {
             Toolset one({El(CLSID_SampleScope)});
             one.Set(0, kSampleValue1, u"7");
             const std::vector<BYTE> bytes = Store(one.host);
             // The count is read, 1 does not match 2, and reading stops there. The rest of the
             // section stays unread, so the 4 bytes are the count alone.
             EXPECT_EQ(Load(t.host, bytes), 4u);  // the count, nothing more
             EXPECT_EQ(t.Seen(0, kSampleValue1), u"1.5");
         }},
        {"a workspace section stops at the first name that differs, after restoring the ones before",
         {scope, scope},
         [](Toolset& t) {
             Toolset other({El(CLSID_SampleScope), El(CLSID_SampleMeter)});
             other.Set(0, kSampleValue1, u"7");
             other.Set(1, kSampleValue1, u"8");
             // The counts match here, so reading begins. Index 0 has the same name and takes "7";
             // at index 1 Meter meets Scope, and the default 1.5 stays.
             Load(t.host, Store(other.host));
             EXPECT_EQ(t.Seen(0, kSampleValue1), u"7");
             EXPECT_EQ(t.Seen(1, kSampleValue1), u"1.5");
             // the same plug-ins take their data back
             Toolset same({El(CLSID_SampleScope), El(CLSID_SampleMeter)});
             const std::vector<BYTE> bytes = Store(other.host);
             // With matching names the section is used up exactly, which is what data following it
             // in a workspace would depend on.
             EXPECT_EQ(Load(same.host, bytes), bytes.size());
             EXPECT_EQ(same.Seen(1, kSampleValue1), u"8");
         }},
        {"no plug-ins: the section is the count 0",
         {},
         [](Toolset& t) {
             EXPECT_EQ(Store(t.host), (std::vector<BYTE>{0, 0, 0, 0}));
         }},
        {"help entries 0x7000 + i for two plug-ins, each opening its help file",
         {scope, meter},
         [](Toolset& t) {
             HMENU help = CreatePopupMenu();
             AppendMenu(help, MF_STRING, kFirstPlugInHelpCommand, u"Instrument help");
             AppendMenu(help, MF_STRING, 57664, u"&About");
             t.host.SetUpHelpEntries(help);
             // Both entries take the place of the original item, in front of About. The second
             // plug-in stands first, but the ids still follow the index: 28672 + 0 is Scope and
             // 28672 + 1 is Meter.
             EXPECT_EQ(Describe(help), "&Meter=28673 &Scope=28672 &About=57664");
             EXPECT_TRUE(t.host.OpenPlugInHelp(kFirstPlugInHelpCommand + 1));
             EXPECT_FALSE(t.host.OpenPlugInHelp(kFirstPlugInHelpCommand + 2));
             // The refused third index left no trace: one file was opened, belonging to plug-in 1.
             EXPECT_EQ(t.frame.helpFiles, std::vector<CString>{u"Meter.chm"});
             DestroyMenu(help);
         }},
        {"help entry with one plug-in, and without plug-ins only for a card toolset",
         {scope},
         [](Toolset& t) {
             HMENU help = CreatePopupMenu();
             AppendMenu(help, MF_STRING, kFirstPlugInHelpCommand, u"Instrument help");
             t.host.SetUpHelpEntries(help);
             // A single plug-in gets a general text instead of its own name, under the first help
             // id.
             EXPECT_EQ(Describe(help), "&Instruments=28672");
             t.host.UnloadPlugIns();
             t.frame.cardToolset = true;
             // Called again on the same menu, so the entry left by the previous call must be
             // reused or replaced, not doubled.
             t.host.SetUpHelpEntries(help);
             EXPECT_EQ(Describe(help), "&Instruments=28672");
             t.frame.cardToolset = false;
             t.host.SetUpHelpEntries(help);
             EXPECT_EQ(Describe(help), "");
             DestroyMenu(help);
         }},
        {"instrument menu indices follow the card's own",
         {scope, meter},
         [](Toolset& t) {
             t.frame.card = true;
             t.frame.cardInstruments = 3;
             // Ids count from 10900: the card's three take 10900 to 10902, so 10902 is card index
             // 2. Behind them come two for each plug-in: 10903 is Scope's first and 10906 Meter's
             // second, hence "10" and "01".
             t.host.ToggleInstrumentAt(10902);
             t.host.ToggleInstrumentAt(10903);
             t.host.ToggleInstrumentAt(10906);
             EXPECT_EQ(t.frame.toggledInstruments, std::vector<int>{2});
             EXPECT_EQ(t.Seen(0, kSampleVisible), u"10");
             EXPECT_EQ(t.Seen(1, kSampleVisible), u"01");
             CMenu popup;
             popup.CreatePopupMenu();
             // The first id behind the card's three. The call moves it on by one for each item
             // added, so four items leave 10907 for whoever appends next.
             UINT next = 10903;
             t.host.AppendInstrumentMenus(&popup, &next);
             EXPECT_EQ(next, 10907u);
             EXPECT_EQ(Describe(popup.m_hMenu), "Scope 1=10903 Scope 2=10904 Meter 1=10905 Meter 2=10906");
             // something is visible: the toolbar button hides them all
             t.host.ToggleAllInstruments();
             // The card reports nothing visible, so the plug-ins' instruments alone decided on
             // hiding. The second toggle then finds none visible and shows them all.
             EXPECT_EQ(t.frame.showAll, std::vector<bool>{false});
             EXPECT_EQ(t.Seen(0, kSampleVisible), u"00");
             t.host.ToggleAllInstruments();
             EXPECT_EQ(t.Seen(1, kSampleVisible), u"11");
         }},
        {"idle time and pre-translation go to the plug-ins in order",
         {meter, scope, scope},
         [](Toolset& t) {
             EXPECT_EQ(t.host.PlugInsOnIdle(), FALSE);
             EXPECT_EQ(t.Seen(0, kSampleIdleCount), u"1");
             EXPECT_EQ(t.Seen(2, kSampleIdleCount), u"1");
             MSG msg;
             msg.message = kSampleTakenMessage;
             // The first Scope takes the message and the search ends there, so the second one, at
             // index 2, still counts 0.
             EXPECT_TRUE(t.host.PlugInsPreTranslateMessage(&msg));
             EXPECT_EQ(t.Seen(1, kSampleMessages), u"1");
             EXPECT_EQ(t.Seen(2, kSampleMessages), u"0");
             msg.message = 0x0100;
             EXPECT_FALSE(t.host.PlugInsPreTranslateMessage(&msg));
         }},
    };
    // The trace puts the case's text into any failure message. An ASSERT inside a check leaves
    // just that lambda, so the remaining cases still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toolset t(c.plugIns);
        c.check(t);
    }
}
