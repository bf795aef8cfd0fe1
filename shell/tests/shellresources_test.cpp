// The shell's menus, accelerators, toolbar, pictures, dialogs and texts as the program carries
// them, English and German.
#include "framework/linestylectrl.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/menu.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_busy.h"
#include "resources/praxium/ids/shell.h"
#include "resources/praxium/ids/workspace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

// Each test gets both modules afresh. Only the German one is owned here and freed in TearDown;
// main is the current resource handle and is merely borrowed. The German module is not put on the
// search chain, so a lookup by id alone does not reach it unless a test adds it.
class ShellResources : public ::testing::Test
{
protected:
    HMODULE main = nullptr, german = nullptr;
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use both handles
        // without checking them again.
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        main = AfxGetResourceHandle();
        // 1031 is the decimal Windows language id of German (0x0407). PRAXIUM_BIN_DIR has to be a
        // string literal, because the path is joined to it at compile time.
        german = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
        ASSERT_TRUE(german);
    }
    void TearDown() override { FreeResourceModule(german); }
};

// Collects the command ids of a menu at every depth. A popup adds only what lies inside it, since
// it has no command of its own, and the set folds repeated ids into one.
void Commands(HMENU menu, std::set<UINT>& out)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) Commands(sub, out);
        else out.insert(::GetMenuItemID(menu, i));
    }
}

// The popup holding the command, or null.
HMENU PopupOf(HMENU menu, UINT id)
{
    // Looks exactly one level below the bar. A command directly on the bar, or in a popup nested
    // deeper, is not found and gives null.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        if (!sub) continue;
        for (int j = 0; j < ::GetMenuItemCount(sub); ++j)
            if (::GetMenuItemID(sub, j) == id) return sub;
    }
    return nullptr;
}

// A decoded picture strip: square or oblong images side by side in one row, each pixel as
// 0x00RRGGBB. A default Strip has no size and no pixels, and stands for a bitmap that could not be
// read.
struct Strip
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // top row first
    // True when the image at the index has a pixel other than the mask colour.
    bool Drawn(int index, int size) const
    {
        // Image 2 at size 16 covers columns 32 to 47. The width test cuts off an image that runs
        // over the right edge, and an index wholly past it reads nothing and counts as not drawn.
        for (int y = 0; y < height; ++y)
            for (int x = index * size; x < (index + 1) * size && x < width; ++x)
                if (rgb[size_t(y * width + x)] != 0xC0C0C0) return true;
        return false;
    }
};

// Finds the bitmap through the module search and unpacks it into top-down pixels. A missing
// resource or a depth other than 24 bits gives an empty Strip, so the callers' checks on height
// and width fail instead of reading wrong pixels.
Strip LoadStrip(UINT id)
{
    Strip s;
    HMODULE m = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP);
    HRSRC r = FindResource(m, MAKEINTRESOURCE(id), RT_BITMAP);
    if (!r) return s;
    auto* b = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
    // Reads a little-endian value byte by byte, so alignment does not matter. The top byte is made
    // unsigned before the shift, because shifting a value of 0x80 or more by 24 would not fit a
    // signed int.
    auto le32 = [&](int at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    // A bitmap resource has no file header and starts at the info header: its size is at offset 0,
    // width at 4, height at 8 and bits per pixel at 14.
    s.width = le32(4);
    s.height = le32(8);
    int bits = b[14] | b[15] << 8;
    if (bits != 24) return Strip{};
    // Rows are padded to a multiple of four bytes. A width of 18 needs 54 bytes, and (54 + 3) & ~3
    // gives 56.
    int stride = (s.width * 3 + 3) & ~3;
    const BYTE* px = b + le32(0) + 0;  // header size
    s.rgb.resize(size_t(s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Rows are stored bottom first, so in a strip 15 high the top row y = 0 is read from
            // stored row 14. The bytes of a pixel come as blue, green, red, hence p[2] goes into
            // the high place.
            const BYTE* p = px + (s.height - 1 - y) * stride + x * 3;
            s.rgb[size_t(y * s.width + x)] = uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
        }
    return s;
}

}  // namespace

TEST_F(ShellResources, MenusCarryTheirCommandsInBothLanguages)
{
    // These commands must be in all three menus; the next two sets depend on the menu and are
    // matched with the flags in Case.
    const std::set<UINT> everywhere = {ID_SHELL_PRINT, ID_SHELL_PRINT_PREVIEW, ID_SHELL_EXIT, ID_SHELL_CHANGE_PASSWORD,
                                       ID_SHELL_READ_SOLUTIONS, ID_SHELL_HELP_INDEX, ID_SHELL_VIEW_PLACEHOLDER,
                                       ID_SHELL_CONTENT_BAR};
    const std::set<UINT> course = {ID_SHELL_COURSE_CATEGORY, ID_SHELL_BACK, ID_SHELL_FORWARD, ID_SHELL_NEXT_TOPIC,
                                   ID_SHELL_PREVIOUS_TOPIC, ID_SHELL_REFRESH};
    const std::set<UINT> workspace = {ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE, ID_SHELL_EXPORT, ID_SHELL_FEEDBACK};
    struct Case
    {
        UINT menu;
        bool course, workspace;
    };
    for (HMODULE module : {main, german}) {
        // The start menu has neither the course nor the workspace commands, the second menu has
        // the course commands only, and the plugin menu has both.
        for (Case c : {Case{IDR_START_MENU, false, false}, Case{IDR_PRAXIUMTYPE, true, false}, Case{IDR_PLUGIN_MENU, true, true}}) {
            SCOPED_TRACE(c.menu);
            HMENU menu = ::LoadMenu(module, c.menu);
            ASSERT_TRUE(menu);
            std::set<UINT> ids;
            Commands(menu, ids);
            for (UINT id : everywhere) EXPECT_TRUE(ids.count(id)) << id;
            // The comparison works both ways: a command must be present where the flag is set and
            // absent where it is not.
            for (UINT id : course) EXPECT_EQ(ids.count(id) != 0, c.course) << id;
            for (UINT id : workspace) EXPECT_EQ(ids.count(id) != 0, c.workspace) << id;
            // the view entries go in front of the placeholder of the View menu; Options holds the
            // password and the solutions
            HMENU view = PopupOf(menu, ID_SHELL_VIEW_PLACEHOLDER);
            ASSERT_TRUE(view);
            // Position 0 also means that the resource itself brings no entry ahead of the
            // placeholder.
            EXPECT_EQ(::GetMenuItemID(view, 0), UINT(ID_SHELL_VIEW_PLACEHOLDER));
            // Popups are compared by handle, so this holds only when both commands sit in the very
            // same one. Two nulls would be equal as well; a command missing altogether is reported
            // by the check of the common set above.
            EXPECT_EQ(PopupOf(menu, ID_SHELL_CHANGE_PASSWORD), PopupOf(menu, ID_SHELL_READ_SOLUTIONS));
            ::DestroyMenu(menu);
        }
    }
}

TEST_F(ShellResources, AcceleratorsOfTheCourseViews)
{
    HACCEL table = ::LoadAccelerators(main, IDR_SHELL_ACCEL);
    ASSERT_TRUE(table);
    // Sixteen slots leave room beyond the six expected keys, so an added entry changes n and fails
    // the count instead of being cut off unseen.
    ACCEL entries[16];
    int n = ::CopyAcceleratorTable(table, entries, 16);
    struct Key
    {
        BYTE mods;
        WORD key;
        WORD cmd;
    };
    // Order counts, as the entries are compared index by index. The numbers are virtual-key codes:
    // 0x74 is F5, and 0x25 to 0x28 are the left, up, right and down arrows.
    const Key expected[] = {{0, 0x74, ID_SHELL_REFRESH},
                            {FCONTROL, 'P', ID_SHELL_PRINT},
                            {FALT, 0x25, ID_SHELL_BACK},
                            {FALT, 0x27, ID_SHELL_FORWARD},
                            {FALT, 0x26, ID_SHELL_PREVIOUS_TOPIC},
                            {FALT, 0x28, ID_SHELL_NEXT_TOPIC}};
    ASSERT_EQ(n, int(std::size(expected)));
    for (int i = 0; i < n; ++i) {
        // FNOINVERT is masked out because it does not affect which keys match. FVIRTKEY has to be
        // set, or the codes would be taken as characters; Ctrl+P therefore compares as FVIRTKEY |
        // FCONTROL.
        EXPECT_EQ(entries[i].fVirt & ~FNOINVERT, FVIRTKEY | expected[i].mods) << i;
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].cmd, expected[i].cmd) << i;
    }
    EXPECT_TRUE(::LoadAccelerators(main, IDR_DEFAULT_ACCEL));
    // the start view has none: the template's table does not exist
    EXPECT_FALSE(::LoadAccelerators(main, IDR_PRAXIUMTYPE));
}

TEST_F(ShellResources, ToolbarAndItsImageStrips)
{
    // 241 is the resource type MFC uses for toolbars. The data is a run of WORDs: version, image
    // width, image height, item count, then one command id per item.
    HRSRC r = FindResource(main, MAKEINTRESOURCE(IDR_SHELL_TOOLBAR), MAKEINTRESOURCE(241));
    ASSERT_TRUE(r);
    auto* w = static_cast<const WORD*>(LockResource(LoadResource(main, r)));
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], 16);
    EXPECT_EQ(w[2], 15);
    // Four header words take 8 bytes and each item 2 more, so 20 items make 48 bytes. This must
    // hold before the ids are read, because w[3] sets how far the next line reads.
    ASSERT_EQ(SizeofResource(main, r), DWORD(8 + 2 * w[3]));
    std::set<UINT> buttons(w + 4, w + 4 + w[3]);
    for (UINT id : {ID_SHELL_OPEN_WORKSPACE, ID_SHELL_SAVE_WORKSPACE, ID_SHELL_PRINT, ID_SHELL_BACK, ID_SHELL_FORWARD,
                    ID_SHELL_NEXT_TOPIC, ID_SHELL_PREVIOUS_TOPIC, ID_SHELL_COURSE_CATEGORY, ID_SHELL_INSTRUMENTS})
        EXPECT_TRUE(buttons.count(id)) << id;

    // every image index the view tables name is drawn, in the normal and the large strip
    struct Size
    {
        UINT id;
        int w, h;
    };
    // The large images are twice the normal ones in both directions, and s.w doubles as the step
    // from one image to the next.
    for (Size s : {Size{IDB_SHELL_TOOLBAR_HOT, 16, 15}, Size{IDB_SHELL_TOOLBAR_LARGE, 32, 30}}) {
        SCOPED_TRACE(s.id);
        Strip strip = LoadStrip(s.id);
        EXPECT_EQ(strip.height, s.h);
        // Indexes start at 0, so image 58 needs 59 images: 944 pixels of width in the normal strip
        // and 1888 in the large one.
        EXPECT_GE(strip.width / s.w, 59);  // up to the tool items' image 58
        for (int index : {0, 1, 2, 8, 9, 10, 11, 12, 34, 36, 37, 38, 39, 40, 58}) EXPECT_TRUE(strip.Drawn(index, s.w)) << index;
    }
    Strip tree = LoadStrip(IDB_CONTENT_TREE);
    EXPECT_EQ(tree.height, 16);
    // Twelve images are 192 pixels. The check is fatal because the loop below takes its end from
    // the width and would pass without testing anything on an empty strip.
    ASSERT_GE(tree.width / 16, 12);  // the item states and the default leaf icon 10 with 11
    for (int index = 0; index < tree.width / 16; ++index) EXPECT_TRUE(tree.Drawn(index, 16)) << index;
}

// Creates every listed dialog for real in each language and looks up its controls by id, so a
// control lost in one translation shows up here.
TEST_F(ShellResources, DialogsWithTheirControls)
{
    struct Case
    {
        UINT dialog;
        std::vector<int> controls;
    };
    const Case cases[] = {
        {IDD_CHANGE_PASSWORD, {IDC_WS_PASSWORD, IDC_WS_CONFIRM, IDOK, IDCANCEL}},
        {IDD_OPEN_WORKSPACE, {IDC_WS_LIST, IDC_WS_DELETE, IDC_WS_RENAME, IDC_WS_LOAD_TEMPLATE, IDOK, IDCANCEL}},
        {IDD_SAVE_WORKSPACE, {IDC_WS_COMBO, IDC_WS_DELETE, IDC_WS_RENAME, IDOK, IDCANCEL}},
        {IDD_ADD_SOLUTIONS, {IDC_WS_FOLDER, IDC_WS_LIST, IDC_WS_BROWSE, IDOK, IDCANCEL}},
        {IDD_LOAD_TEMPLATES, {IDC_WS_FOLDER, IDC_WS_LIST, IDC_WS_BROWSE, IDOK, IDCANCEL}},
        {IDD_LOADING_CONTENT, {IDC_BUSY_ANIMATION, IDC_BUSY_TEXT}},
        {IDD_SELECT_COURSES, {IDC_SELECT_COURSES_LIST, IDOK, IDCANCEL}},
    };
    for (HMODULE module : {main, german}) {
        // CDialog is given only an id and no module, so the German pass works by putting the
        // satellite on the search chain for its duration.
        if (module == german) AfxAddResourceModule(german);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dialog);
            CDialog dlg(c.dialog);
            // Create makes a modeless dialog, which needs no message loop to return; it is ended
            // by DestroyWindow below rather than by a button.
            ASSERT_TRUE(dlg.Create(c.dialog));
            for (int id : c.controls) EXPECT_TRUE(::GetDlgItem(dlg.GetSafeHwnd(), id)) << id;
            // Without ES_PASSWORD the fields would show the typed password in clear text.
            if (c.dialog == IDD_CHANGE_PASSWORD) {
                for (int id : {IDC_WS_PASSWORD, IDC_WS_CONFIRM})
                    EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(dlg.GetSafeHwnd(), id), GWL_STYLE) & ES_PASSWORD);
            }
            // LBS_EXTENDEDSEL is what allows several entries of the list to be picked at once with
            // Shift and Ctrl.
            if (c.dialog == IDD_ADD_SOLUTIONS || c.dialog == IDD_LOAD_TEMPLATES) {
                EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(dlg.GetSafeHwnd(), IDC_WS_LIST), GWL_STYLE) & LBS_EXTENDEDSEL);
            }
            dlg.DestroyWindow();
        }
        // TearDown frees the satellite, so it must be off the chain by then.
        if (module == german) AfxRemoveResourceModule(german);
    }
}

TEST_F(ShellResources, TextsInBothLanguages)
{
    struct Case
    {
        UINT id;
        const char16_t* english;  // its beginning
    };
    // Some texts hold several fields split by line feeds. The document string follows MFC's order,
    // with window title, document name, new-file name, filter name, extension and file-type id. In
    // the view commands, the status-bar text comes first and the tooltip after the line feed.
    const Case cases[] = {
        {IDS_CLOSE_INSTRUMENTS, u"All virtual instruments must be closed"},
        {IDR_PRAXIUMTYPE, u"VARONEX Praxium\n\nPraxium\nSettings\n.prxl\nPr@xium\n"},
        {1008, u"VARONEX"},
        {IDS_OLE_INIT_FAILED, u"Failed to initialize OLE."},
        {1043, u"This file was saved with an older version"},
        {IDS_SELECT_CATEGORY, u"Selects another category"},
        {IDS_FEEDBACK, u"E-mail your feedback"},
        {IDS_INSTRUMENTS_MENU, u"&Instruments"},
        {IDS_WS_TEMPLATES_FOLDER, u"Templates"},
        {IDS_WS_NEW_NAME, u"Please enter the new name:"},
        {IDS_WS_RENAME, u"Rename"},
        {IDS_WS_DELETE_ASK, u"Should this workspace be deleted irrevocably?"},
        {IDS_WS_SOLUTIONS_BROWSE, u"Select the folder in which the solution files"},
        {IDS_WS_TEMPLATES_BROWSE, u"Select the folder in which the templates"},
        {IDS_WS_OTHER_TOOLSET, u"This workspace cannot be used in this course."},
        {IDS_WS_SAVE_CHANGES, u"You have changed this workspace.\n\nSave changes?"},
        {IDS_WAITING_TRIGGER, u"Waiting for trigger event..."},
        {IDS_READING_VALUES, u"Reading measured values..."},
        {IDS_MEASURING_VALUES, u"Measuring values..."},
        {ID_SHELL_VIEW_COURSE, u"Shows the course page\nCourse Page"},
        {ID_SHELL_VIEW_COURSE + 1, u"Shows the oscilloscope\nOscilloscope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CString en;
        // The satellite is not on the chain in this test, so the plain lookup by id is expected to
        // give the English text.
        ASSERT_TRUE(en.LoadString(c.id));
        // Find returning 0 means the text begins with the expected words; what follows them may
        // change freely.
        EXPECT_EQ(en.Find(c.english), 0) << en.ToUtf8();
        // The German text is asked of its own module, so an English one cannot stand in for it. It
        // only has to exist and not be empty; its wording is not compared.
        ResourceString de = FindResourceStringIn(german, c.id);
        EXPECT_TRUE(de.counted);
        EXPECT_NE(de.Text(), CString());
    }
    // the file-type id of the workspaces is the same in every language
    EXPECT_NE(FindResourceStringIn(german, IDR_PRAXIUMTYPE).Text().Find(u"\n.prxl\nPr@xium\n"), -1);
}

namespace {

// Each item's mnemonic letter ("&x", "&&" is no mnemonic), lower case, or 0.
char16_t Mnemonic(const CString& text)
{
    const std::u16string& s = text.str();
    // Comparing i + 1 with the size keeps s[i + 1] in range, copes with empty text and ignores a
    // lone "&" at the end. For "Save && E&xit" the double sign is skipped as a pair and the result
    // is 'x'.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'&') continue;
        if (s[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = s[i + 1];
        // Only ASCII letters are folded, as tolower is not defined for arbitrary 16-bit values.
        // "&File" gives 'f', while "&Öffnen" keeps its capital 'Ö'.
        return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c;
    }
    return 0;
}

// Items of one pop-up (or of the bar) that share a mnemonic, and the same below.
void SharedMnemonics(HMENU menu, const CString& where, std::vector<CString>& out)
{
    // Each call has its own map, because a mnemonic only has to be unique among the items shown
    // together. The same letter may return in another popup.
    std::map<char16_t, CString> seen;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        CString text;
        char16_t buf[256] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), buf, 255, MF_BYPOSITION);
        // An item without text, such as a separator, leaves the buffer empty and so has no
        // mnemonic.
        text = buf;
        HMENU sub = ::GetSubMenu(menu, i);
        // There is no continue after the descent: the caption of the popup itself also competes
        // with its neighbours on this level.
        if (sub) SharedMnemonics(sub, where + u" > " + text, out);
        char16_t m = Mnemonic(text);
        if (!m) continue;
        // emplace keeps the first holder of a letter. With three items on 'f', the second and the
        // third are each reported against the first.
        auto [at, fresh] = seen.emplace(m, text);
        if (!fresh) out.push_back(where + u": \"" + at->second + u"\" and \"" + text + u"\"");
    }
}

}  // namespace

// The program's own module, then every satellite beside the program (the German one is the
// fixture's).
std::vector<HMODULE> ShellResourcesModules(HMODULE main, HMODULE german, std::vector<HMODULE>& loaded)
{
    // The result lists all modules to test, while loaded receives only those opened here. The
    // caller must free the latter and leave main and german alone, since the fixture frees the
    // German one itself.
    std::vector<HMODULE> modules = {main, german};
    for (const auto& entry : std::filesystem::directory_iterator(PRAXIUM_BIN_DIR)) {
        const auto file = entry.path() / "praxium.res";
        // Plain files, folders without a praxium.res and the German folder are passed over; taking
        // 1031 again would test that language twice.
        if (!entry.is_directory() || entry.path().filename() == "1031" || !std::filesystem::exists(file)) continue;
        if (HMODULE m = LoadResourceModule(CString::FromUtf8(file.string()))) {
            modules.push_back(m);
            loaded.push_back(m);
        }
    }
    return modules;
}

// Every menu of every language: the items of one level have a mnemonic each of their own.
TEST_F(ShellResources, EveryMenuOfEveryLanguageGivesEachMnemonicOnce)
{
    std::vector<HMODULE> loaded;
    std::vector<HMODULE> modules = ShellResourcesModules(main, german, loaded);
    ASSERT_GE(modules.size(), 2u) << "the program and its German satellite";
    std::vector<CString> shared;
    int menus = 0;
    for (HMODULE module : modules) {
        // an ordinal, or 0 and the name
        std::vector<std::pair<UINT, CString>> names;
        // The callback must be a lambda without captures to serve as a function pointer, so the
        // vector travels through the LONG_PTR argument. String names are copied, as their pointers
        // are only good during the call.
        EnumResourceNames(
            module, RT_MENU,
            [](HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR p) {
                auto* out = reinterpret_cast<std::vector<std::pair<UINT, CString>>*>(p);
                if (IS_INTRESOURCE(name)) out->emplace_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), CString());
                else out->emplace_back(0u, CString(name));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&names));
        for (const auto& [ordinal, text] : names) {
            // For a named menu the pointer refers to the string kept in names, which stays
            // unchanged while this loop runs.
            LPCTSTR id = ordinal ? MAKEINTRESOURCE(ordinal) : text.GetString();
            const CString name = ordinal ? CString::Formatted(u"%u", ordinal) : text;
            std::vector<WORD> languages;
            // One module can hold the same menu in several languages, and LoadMenu would pick just
            // one of them. Each language is therefore fetched by its own id and built from its
            // bytes.
            EnumResourceLanguages(
                module, RT_MENU, id,
                [](HMODULE, LPCTSTR, LPCTSTR, WORD language, LONG_PTR p) {
                    reinterpret_cast<std::vector<WORD>*>(p)->push_back(language);
                    return TRUE;
                },
                reinterpret_cast<LONG_PTR>(&languages));
            for (WORD language : languages) {
                auto bytes = ResourceBytes(module, FindResourceEx(module, RT_MENU, id, language));
                HMENU menu = ::LoadMenuIndirect(bytes.data(), bytes.size());
                ASSERT_TRUE(menu) << name.ToUtf8();
                ++menus;
                // The language is printed as four hex digits, so German, 1031, appears as 0407 in
                // the message.
                SharedMnemonics(menu, CString::Formatted(u"menu %s (%04x)", name, unsigned(language)), shared);
                ::DestroyMenu(menu);
            }
        }
    }
    // Guards against an enumeration that finds nothing and would pass silently. Six is the three
    // menus of the first test in two languages.
    EXPECT_GE(menus, 6);
    // Clashes are gathered and reported only now, so one run names them all.
    for (const CString& s : shared) ADD_FAILURE() << s.ToUtf8();
    for (HMODULE m : loaded) FreeResourceModule(m);
}

// Every one-line label of every dialog of every language shows its whole text.
TEST_F(ShellResources, EveryOneLineLabelOfEveryDialogShowsItsWholeText)
{
    RegisterControlClasses();  // the pickers' dialogs hold the framework's own controls
    std::vector<HMODULE> loaded;
    const std::vector<HMODULE> modules = ShellResourcesModules(main, german, loaded);
    // pages are child windows: they need a parent
    HWND host = ::CreateWindowEx(0, u"Static", u"host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    std::vector<CString> cut;
    int dialogs = 0;
    for (HMODULE module : modules) {
        std::vector<UINT> ids;
        EnumResourceNames(
            module, RT_DIALOG,
            [](HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR p) {
                // Dialogs with a string name are left out; only numbered ones are collected.
                if (IS_INTRESOURCE(name))
                    reinterpret_cast<std::vector<UINT>*>(p)->push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&ids));
        for (UINT id : ids) {
            HRSRC r = FindResource(module, MAKEINTRESOURCE(id), RT_DIALOG);
            auto bytes = ResourceBytes(module, r);
            CDialog dlg;
            // The dialog is built from this module's own bytes, not by id through the search
            // chain, so the language under test is certain. A failure is recorded and the loop
            // goes on to the next dialog.
            if (!dlg.CreateIndirect(std::vector<BYTE>(bytes.begin(), bytes.end()), CWnd::FromHandle(host))) {
                ADD_FAILURE() << "dialog " << id << " cannot be made";
                continue;
            }
            ++dialogs;
            CClientDC dc(&dlg);
            for (HWND child = ::GetWindow(dlg.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                char16_t cls[64] = {};
                ::GetClassName(child, cls, 63);
                const DWORD style = static_cast<DWORD>(::GetWindowLong(child, GWL_STYLE));
                // The low five bits of the style hold the kind of static control. Values 0 to 2
                // are left, centred and right-aligned text that may wrap; icons, frames and other
                // kinds lie above and are skipped.
                if (CString(cls).CompareNoCase(u"Static") != 0 || (style & 0x1F) > SS_RIGHT) continue;
                CWnd* label = CWnd::FromHandle(child);
                CString text;
                label->GetWindowText(text);
                // The "&" marks the mnemonic and is not drawn, so measuring it would make the text
                // seem too wide.
                text.Remove(u'&');
                if (text.IsEmpty() || text.Find(u'\n') >= 0) continue;
                CRect rc;
                label->GetClientRect(&rc);
                // The text is measured in the label's own font, because a fresh device context
                // starts with a different one. The old font is put back after measuring.
                HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HFONT>(::SendMessage(child, WM_GETFONT, 0, 0)));
                CSize size = dc.GetTextExtent(text);
                ::SelectObject(dc.m_hDC, old);
                // A label lower than two text lines has no room to wrap. With text 13 high and 134
                // wide, a label of 120 by 16 is reported, since 16 < 26 and 134 > 120; one 26 high
                // is passed over.
                if (rc.Height() < 2 * size.cy && size.cx > rc.Width())
                    cut.push_back(CString::Formatted(u"dialog %u (%s): \"%s\" needs %d pixels, has %d", id,
                                                     module == main ? u"English" : CString(ResourceModuleFromHandle(module)->GetPath()), text, int(size.cx), int(rc.Width())));
            }
            dlg.DestroyWindow();
        }
    }
    // As with the menus, a minimum count keeps an empty enumeration from passing as success.
    EXPECT_GE(dialogs, 10);
    for (const CString& s : cut) ADD_FAILURE() << s.ToUtf8();
    // The satellites must stay loaded until here, because the loop reads dialog bytes and module
    // paths from them; the collected messages are strings of their own.
    for (HMODULE m : loaded) FreeResourceModule(m);
    ::DestroyWindow(host);
}
