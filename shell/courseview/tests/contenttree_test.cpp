// The content tree: item paths and addresses, insertion from manifests, selection by address,
// the toolset of a chosen page, the exam lock and the topic commands.
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseviewhost.h"
#include "shell/coursemanifest.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mshtml/packagescheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string U8(const CString& s) { return s.ToUtf8(); }

// Stands in for the main frame. It records the toolset selections and answers every setting with
// the caller's default, so no stored setting can influence the tests.
struct Host : ICourseViewHost
{
    std::vector<long> toolsets;
    BOOL OpenPlugInLink(const CString&) override { return TRUE; }
    BOOL RunExecLink(const CString&) override { return TRUE; }
    void SetStatusProgress(long, long) override {}
    CString GetUserDisplayName() override { return CString(); }
    void SendMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Other messages and other wParam values are dropped, so the vector holds just the
        // selected toolsets in the order they were sent.
        if (message == WM_COMMNOTIFY && wParam == kCommNotifySelectToolset) toolsets.push_back(static_cast<long>(lParam));
    }
    void OpenWorkspace(const CString&, CDocument*) override {}
    BOOL InterfaceCommand(short, const CString&) override { return FALSE; }
    int GetSettingInt(LPCTSTR, int d) override { return d; }
    CString GetSettingString(LPCTSTR, LPCTSTR d) override { return CString(d); }
};

// The pages the tree asks the document's other views to show.
class PageView : public CView
{
public:
    // The view is a member of the fixture, so it must not delete itself.
    PageView() { m_bSelfDelete = false; }
    std::vector<std::string> shown;
    void OnUpdate(CView*, LPARAM hint, CObject* object) override
    {
        if (hint != kHintShowPage) return;
        auto* item = dynamic_cast<CTreeItemURL*>(object);
        // One entry is added per show request, which lets the tests see a page shown twice. A
        // folder item gives "" because it has no path, and "?" marks a hint object that is not a
        // URL item.
        shown.push_back(item ? U8(item->GetItemPath()) : std::string("?"));
    }
};

// The default organisation is the second one, so "Wrong" must not turn up. The items cover an
// inherited toolset and one of their own, a hidden item whose child is not itself marked hidden,
// an xml:base with a backslash, and relative, http and absolute addresses.
const char* kCourse = R"(<?xml version="1.0"?>
<manifest identifier="m" xmlns="http://www.imsglobal.org/xsd/imscp_v1p1" xmlns:praxium="urn:x">
  <organizations default="main">
    <organization identifier="other"><item identifier="x" identifierref="r1"><title>Wrong</title></item></organization>
    <organization identifier="main">
      <title>Basics</title>
      <item identifier="c1" praxium:toolset="3"><title>Chapter 1</title>
        <item identifier="p1" identifierref="r1" praxium:icon="12"><title>Title page</title></item>
        <item identifier="p2" identifierref="r2" parameters="mode=exam&amp;n=2"><title>With parameters</title></item>
        <item identifier="h" identifierref="r1" isvisible="false"><title>Hidden</title>
          <item identifier="hc" identifierref="r2"><title>Hidden child</title></item>
        </item>
        <item identifier="p3" identifierref="r3" praxium:toolset="10"><title>Own toolset</title></item>
      </item>
      <item identifier="c2"><title>Chapter 2</title>
        <item identifier="w" identifierref="web"><title>On the web</title></item>
        <item identifier="a" identifierref="abs"><title>Absolute</title></item>
      </item>
    </organization>
  </organizations>
  <resources>
    <resource identifier="r1" xml:base="pages\" href="Title.htm"/>
    <resource identifier="r2" href="p2.htm"/>
    <resource identifier="r3" href="sub/p3.htm"/>
    <resource identifier="web" href="http://127.0.0.1:9/page.htm"/>
    <resource identifier="abs" href="/opt/shared/common.htm"/>
  </resources>
</manifest>)";

class ContentTreeTest : public ::testing::Test
{
protected:
    fs::path root;
    CWnd parent;
    CDocument doc;
    // Not deleted by the fixture: the view frees itself when its window is destroyed, which
    // TearDown brings about through the parent.
    CViewContent* tree = nullptr;
    PageView pages;
    Host host;
    std::vector<std::string> messages;

    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "praxium-tree-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. Each
        // test gets its own folder.
        root = mkdtemp(tmpl.data());
        SetCourseViewHost(&host);
        // The hook keeps the texts and answers OK at once, so no message box waits for a user.
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            messages.push_back(U8(r.text));
            return IDOK;
        });
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"tree", WS_POPUP, 0, 0, 300, 400, nullptr, nullptr));
        tree = new CViewContent;
        ASSERT_TRUE(tree->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 280, 380), &parent, 1));
        tree->SetDocument(&doc);
        // The recording view shares the tree's document, which is how it receives the tree's
        // requests to show a page.
        pages.SetDocument(&doc);
        parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The windows go first, while the host and the message hook are still in place for
        // anything they call on the way out. The host is a fixture member, so its pointer must be
        // cleared before the fixture ends.
        if (parent.m_hWnd) parent.DestroyWindow();
        doc.RemoveView(&pages);
        AfxPumpPendingMessages();
        AfxSetMessageBoxHook(nullptr);
        SetCourseViewHost(nullptr);
        // The package roots outlive a test's objects, so they are cleared here to keep one test's
        // folders out of the next.
        HtmlClearPackageRoots();
        std::error_code ec;
        // This overload reports failure through ec instead of throwing, so a file that cannot be
        // removed does not fail the test.
        fs::remove_all(root, ec);
    }
    // The closing slash matters: relative paths are appended directly to the base folder.
    CString Folder(const std::string& name) const { return CString::FromUtf8((root / name).string() + "/"); }
    CString Write(const std::string& name, const std::string& xml)
    {
        fs::create_directories(root / name);
        // The temporary stream is closed at the end of the statement, so the manifest is complete
        // on disk before a test loads it.
        std::ofstream(root / name / "imsmanifest.xml", std::ios::binary) << xml;
        return Folder(name);
    }
    // "text(children)" of the roots and their subtrees
    std::string Shape(HTREEITEM first = nullptr)
    {
        std::string out;
        // Null means the first root. The recursion passes only children that exist, so it cannot
        // start again at the root. A root A with children B and C, followed by D, gives
        // "A(B,C),D".
        for (HTREEITEM i = first ? first : tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) {
            if (!out.empty()) out += ",";
            out += U8(tree->GetItemText(i));
            if (HTREEITEM c = tree->GetChildItem(i)) out += "(" + Shape(c) + ")";
        }
        return out;
    }
    HTREEITEM Find(const std::string& text, HTREEITEM first = nullptr)
    {
        // Searches depth first and returns the first match in tree order. Where two courses both
        // have a "Chapter 2", the one inserted earlier is found.
        for (HTREEITEM i = first ? first : tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) {
            if (U8(tree->GetItemText(i)) == text) return i;
            if (HTREEITEM c = tree->GetChildItem(i))
                if (HTREEITEM r = Find(text, c)) return r;
        }
        return nullptr;
    }
    CTreeItemURL* Item(const std::string& text) { return tree->GetUrlItem(Find(text)); }
};

TEST(TreeItemUrl, PathAndAddressOfTheItem)
{
    struct Case { const char* base; const char* path; const char* params; const char* itemPath; const char* address; };
    // Backslashes become slashes. In file addresses a space, "%" and "#" are escaped in the path,
    // so "r%d#x.htm" becomes "r%25d%23x.htm", while the parameters follow the "?" unescaped. An
    // http path is escaped only when there are parameters. An empty path gives neither path nor
    // address, even with a base folder and parameters.
    const Case cases[] = {
        {"/c/k1/", "pages\\p1.htm", "", "/c/k1/pages/p1.htm", "file:///c/k1/pages/p1.htm"},
        {"/c/k 1/", "p 2.htm", "a=1&b=x y", "/c/k 1/p 2.htm", "file:///c/k%201/p%202.htm?a=1&b=x y"},
        {"/c/k1/", "r%d#x.htm", "", "/c/k1/r%d#x.htm", "file:///c/k1/r%25d%23x.htm"},
        {"", "http://host/a b.htm", "x=1", "http://host/a b.htm", "http://host/a%20b.htm?x=1"},
        {"", "http://host/a b.htm", "", "http://host/a b.htm", "http://host/a b.htm"},
        {"", "/abs/p.htm", "", "/abs/p.htm", "file:///abs/p.htm"},
        {"", "\\abs\\p.htm", "", "/abs/p.htm", "file:///abs/p.htm"},
        {"/c/", "", "x=1", "", ""},
    };
    for (const Case& c : cases) {
        CTreeItemURL item;
        item.m_strBaseFolder = CString::FromUtf8(c.base);
        item.m_strPath = CString::FromUtf8(c.path);
        item.m_strParameters = CString::FromUtf8(c.params);
        EXPECT_EQ(U8(item.GetItemPath()), c.itemPath) << c.path;
        EXPECT_EQ(U8(item.GetItemAddress()), c.address) << c.path;
    }
    // past the system's longest URL there is no address, rather than a cut one
    CTreeItemURL item;
    item.m_strBaseFolder = u"/c/";
    item.m_strPath = CString::FromUtf8(std::string(2100, 'a') + ".htm");
    EXPECT_TRUE(item.GetItemAddress().IsEmpty());
    EXPECT_FALSE(item.GetItemPath().IsEmpty());
}

TEST(TreeItemUrl, AnswersOfTheItemProtocol)
{
    // The two items differ only in m_strPath, and that alone makes one a page and the other a
    // folder.
    CTreeItemURL page, folder;
    page.m_strPath = u"p.htm";
    EXPECT_EQ(page.GetKind(), kTreeItemUrlKind);
    EXPECT_FALSE(page.CanEdit());
    EXPECT_FALSE(page.Rename(u"x"));
    EXPECT_FALSE(page.CanDelete());
    EXPECT_FALSE(page.CanDrag());
    EXPECT_EQ(page.GetContextMenu(), 0u);
    EXPECT_EQ(page.m_nToolset, -1);
    struct Case { CTreeItemURL* item; bool expanded; int image, selected; };
    // The image numbers add up: 1 for expanded, 2 for selected, 4 for an item without a path. An
    // expanded, selected folder is therefore 1 + 2 + 4 = 7.
    const Case cases[] = {{&page, false, 0, 2}, {&page, true, 1, 3}, {&folder, false, 4, 6}, {&folder, true, 5, 7}};
    for (const Case& c : cases) {
        // Starting from -1, which is no expected value, shows up an output that GetImages leaves
        // unset.
        int image = -1, selected = -1;
        c.item->GetImages(image, selected, c.expanded);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(selected, c.selected);
    }
    CTreeItem base;
    int image = -1, selected = -1;
    // The base item has just two images, and being expanded does not change them.
    base.GetImages(image, selected, true);
    EXPECT_EQ(image, 0);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(base.GetKind(), 0);
}

TEST_F(ContentTreeTest, InsertionFollowsTheManifest)
{
    CString folder = Write("basics", kCourse);
    // The last argument is the toolset for items that have none of their own or from a chapter;
    // here it reaches "Chapter 2" and its pages as 1.
    ASSERT_TRUE(tree->LoadCourse(folder, u"Basics", u"", 1));
    // "Hidden child" is missing as well, although only its parent is marked invisible: a hidden
    // item takes its whole subtree with it.
    EXPECT_EQ(Shape(), "Chapter 1(Title page,With parameters,Own toolset),Chapter 2(On the web,Absolute)");

    struct Case { const char* text; int toolset; const char* key; const char* base; const char* path; };
    const std::string f = U8(folder);
    // Chapters carry no key, base or path. Pages with an http or absolute path have an empty base,
    // since nothing may be put in front of them. The backslash from xml:base is stored as it is
    // and converted only when GetItemPath is called.
    const Case cases[] = {
        {"Chapter 1", 3, "", "", ""},
        {"Title page", 3, "Basics", f.c_str(), "pages\\Title.htm"},
        {"With parameters", 3, "Basics", f.c_str(), "p2.htm"},
        {"Own toolset", 10, "Basics", f.c_str(), "sub/p3.htm"},
        {"Chapter 2", 1, "", "", ""},
        {"On the web", 1, "Basics", "", "http://127.0.0.1:9/page.htm"},
        {"Absolute", 1, "Basics", "", "/opt/shared/common.htm"},
    };
    for (const Case& c : cases) {
        CTreeItemURL* o = Item(c.text);
        ASSERT_NE(o, nullptr) << c.text;
        EXPECT_EQ(o->m_nToolset, c.toolset) << c.text;
        EXPECT_EQ(U8(o->m_strCourseKey), c.key) << c.text;
        EXPECT_EQ(U8(o->m_strBaseFolder), c.base) << c.text;
        EXPECT_EQ(U8(o->m_strPath), c.path) << c.text;
    }
    EXPECT_EQ(U8(Item("With parameters")->GetItemAddress()), "file://" + f + "p2.htm?mode=exam&n=2");
    EXPECT_EQ(U8(Item("Title page")->m_strIdentifier), "p1");

    // leaves show the manifest's icon and the next image when selected; nodes the protocol's
    auto images = [&](const char* text) {
        TVITEM tv;
        // The mask names the fields GetItem has to fill; without the image bits the two values
        // would not be set.
        tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.hItem = Find(text);
        tree->GetItem(&tv);
        return std::make_pair(tv.iImage, tv.iSelectedImage);
    };
    // The manifest's icon 12 gives 12 and 13, and a page without an icon gets 10 and 11.
    // I_IMAGECALLBACK makes the control ask for the image when it draws, so a chapter's picture
    // can follow its expanded state.
    EXPECT_EQ(images("Title page"), std::make_pair(12, 13));
    EXPECT_EQ(images("With parameters"), std::make_pair(10, 11));
    EXPECT_EQ(images("Chapter 1"), std::make_pair(I_IMAGECALLBACK, I_IMAGECALLBACK));

    // the package is served to the browser from then on
    EXPECT_TRUE(U8(HtmlMapUrl(CString::FromUtf8("file://" + f + "p2.htm"), HtmlUrlForm::Package)).rfind("vxpkg://", 0) == 0);

    // shown with the hidden items when the tree is asked to
    tree->BeginRebuild();
    // BeginRebuild has already emptied the tree, so the second load does not add to the first.
    EXPECT_EQ(tree->GetCount(), 0u);
    // This has to be set before the load, because hidden items are left out at insertion and not
    // merely concealed.
    tree->m_bHideInvisible = false;
    ASSERT_TRUE(tree->LoadCourse(folder, u"Basics", u"", -1));
    tree->EndRebuild();
    EXPECT_EQ(Shape(), "Chapter 1(Title page,With parameters,Hidden(Hidden child),Own toolset),Chapter 2(On the web,Absolute)");
}

TEST_F(ContentTreeTest, CoursesOfOneGroupShareOneRoot)
{
    CString a = Write("a", kCourse);
    std::string other = kCourse;
    // The 9 is the length of "Chapter 1". Only the first occurrence changes, so the second course
    // can be told from the first by its first chapter while "Chapter 2" stays the same in both.
    other.replace(other.find("Chapter 1"), 9, "Lesson A");
    CString b = Write("b", other);
    ASSERT_TRUE(tree->LoadCourse(a, u"A", u"Electronics", 5));
    ASSERT_TRUE(tree->LoadCourse(b, u"B", u"Electronics", 6));
    ASSERT_TRUE(tree->LoadCourse(b, u"B", u"electronics", -1));  // the group text counts exactly
    // The second course goes behind the first under the existing root. The third, whose group
    // differs only in case, gets a root of its own.
    EXPECT_EQ(Shape(), "Electronics(Chapter 1(Title page,With parameters,Own toolset),Chapter 2(On the web,Absolute),"
                       "Lesson A(Title page,With parameters,Own toolset),Chapter 2(On the web,Absolute)),"
                       "electronics(Lesson A(Title page,With parameters,Own toolset),Chapter 2(On the web,Absolute))");
    // The root keeps the toolset of the course that created it; the second course's 6 does not
    // replace the 5.
    EXPECT_EQ(tree->GetUrlItem(tree->GetRootItem())->m_nToolset, 5);
    // a chapter without a toolset of its own takes the toolset the catalogue gave its course
    EXPECT_EQ(Item("Chapter 2")->m_nToolset, 5);
    // A group root is a folder item: it has no page to show.
    EXPECT_EQ(U8(tree->GetUrlItem(Find("Electronics"))->m_strPath), "");
}

TEST_F(ContentTreeTest, ManifestsThatCannotBeRead)
{
    EXPECT_FALSE(tree->LoadCourse(Folder("missing"), u"M", u"", -1));
    // The elements are never closed, so this is a parse error and not a manifest with something
    // left out.
    CString broken = Write("broken", "<manifest><organizations>");
    EXPECT_FALSE(tree->LoadCourse(broken, u"B", u"", -1));
    // without organisations: the error is reported and nothing is inserted
    CString none = Write("none", "<manifest><resources/></manifest>");
    // Drops whatever the two loads above may have reported, so the count below belongs to this
    // load alone.
    messages.clear();
    EXPECT_FALSE(tree->LoadCourse(none, u"N", u"G", -1));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Shape(), "");  // the organisation is looked up before the group root is made
}

TEST_F(ContentTreeTest, SelectionByAddressIgnoresCaseAndSeparators)
{
    CString folder = Write("basics", kCourse);
    ASSERT_TRUE(tree->LoadCourse(folder, u"Basics", u"", -1));
    const std::string f = U8(folder);
    std::string upper = f;
    // The cast is needed because toupper is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string back = f;
    for (char& c : back) if (c == '/') c = '\\';
    struct Case { std::string url; bool found; const char* selected; };
    // The order of the rows matters, as they all work on one tree. The last two find nothing and
    // must leave the selection of the row before them. The "#part" row shows that a fragment does
    // not prevent a match.
    const Case cases[] = {
        {"file://" + f + "pages/Title.htm", true, "Title page"},
        {"file://" + upper + "PAGES/TITLE.HTM", true, "Title page"},
        {back + "pages\\title.htm", true, "Title page"},
        {"file://" + f + "p2.htm?mode=exam&n=2", true, "With parameters"},
        {"http://127.0.0.1:9/PAGE.htm", true, "On the web"},
        {"file://" + f + "sub/p3.htm#part", true, "Own toolset"},
        {"file://" + f + "nothing.htm", false, "Own toolset"},
        {"", false, "Own toolset"},
    };
    for (const Case& c : cases) {
        pages.shown.clear();
        EXPECT_EQ(tree->SelectByUrl(CString::FromUtf8(c.url)), c.found) << c.url;
        EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), c.selected) << c.url;
    }
    // the current item again: nothing changes, nothing is shown
    pages.shown.clear();
    // The item is already current, so the call still reports that it was found.
    EXPECT_TRUE(tree->SelectByUrl(CString::FromUtf8("file://" + f + "sub/p3.htm")));
    EXPECT_TRUE(pages.shown.empty());
    // a folder item never matches, even by its empty path
    EXPECT_FALSE(tree->SelectByUrl(u"/"));
}

TEST_F(ContentTreeTest, ChoosingAnItemSelectsItsToolsetAndShowsItsPage)
{
    CString folder = Write("basics", kCourse);
    ASSERT_TRUE(tree->LoadCourse(folder, u"Basics", u"", -1));
    const std::string f = U8(folder);
    // an item whose own toolset is unknown asks its ancestors
    Item("With parameters")->m_nToolset = -1;
    // The course was loaded with -1, so "Chapter 2" above this page has no toolset either. The
    // search ends without a result and no message is sent, whereas "With parameters" finds the 3
    // of "Chapter 1".
    Item("On the web")->m_nToolset = -1;
    struct Case { const char* text; std::vector<long> toolsets; std::vector<std::string> shown; };
    // Each row picks an item other than the current one, because choosing the same one again would
    // show nothing. A chapter also sends a show request, with an empty path.
    const Case cases[] = {
        {"Title page", {3}, {f + "pages/Title.htm"}},
        {"With parameters", {3}, {f + "p2.htm"}},
        {"Own toolset", {10}, {f + "sub/p3.htm"}},
        {"On the web", {}, {"http://127.0.0.1:9/page.htm"}},
        {"Chapter 2", {}, {""}},
    };
    for (const Case& c : cases) {
        host.toolsets.clear();
        pages.shown.clear();
        ASSERT_TRUE(tree->SelectItem(Find(c.text)));
        EXPECT_EQ(host.toolsets, c.toolsets) << c.text;
        EXPECT_EQ(pages.shown, c.shown) << c.text;
    }
}

TEST_F(ContentTreeTest, TheExamLockRefusesEverySelectionButTheMovesStillShow)
{
    CString folder = Write("basics", kCourse);
    ASSERT_TRUE(tree->LoadCourse(folder, u"Basics", u"", -1));
    const std::string f = U8(folder);
    ASSERT_TRUE(tree->SelectItem(Find("Title page")));
    auto enabled = [&](UINT id) {
        CTestCmdUI ui;
        ui.m_nID = id;
        // This runs the tree's own update handler for the command. FALSE means that a command
        // without a handler is not disabled automatically.
        ui.DoUpdate(tree, FALSE);
        return ui.m_bEnabled;
    };
    // From "Title page" both directions exist: its chapter comes before it in tree order and "With
    // parameters" after it.
    EXPECT_TRUE(enabled(ID_CONTENT_NEXT_TOPIC));
    EXPECT_TRUE(enabled(ID_CONTENT_PREVIOUS_TOPIC));
    tree->EnableNavigation(false, true);
    EXPECT_FALSE(enabled(ID_CONTENT_PREVIOUS_TOPIC));
    EXPECT_TRUE(enabled(ID_CONTENT_NEXT_TOPIC));
    // the flags only enable the commands: the moves go regardless
    pages.shown.clear();
    tree->PreviousTopic();
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Chapter 1");
    EXPECT_EQ(pages.shown, std::vector<std::string>{""});  // shown once, not again by the selection
    // Both flags are set again, so the disabled Previous command below can only come from the
    // position in the tree.
    tree->EnableNavigation(true, true);
    EXPECT_FALSE(enabled(ID_CONTENT_PREVIOUS_TOPIC));      // no item before the first
    // Sent as a menu would send it, so the message map entry is tested along with the move.
    tree->SendMessage(WM_COMMAND, ID_CONTENT_NEXT_TOPIC);
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Title page");

    tree->Lock(true);
    pages.shown.clear();
    // The lock refuses the selection itself, so the current item stays and no page is requested.
    EXPECT_FALSE(tree->SelectItem(Find("Own toolset")));
    EXPECT_TRUE(tree->SelectByUrl(CString::FromUtf8("file://" + f + "p2.htm")));  // it exists, but stays unselected
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Title page");
    EXPECT_TRUE(pages.shown.empty());
    // a topic move still asks for its page (the course view refuses it while the exam runs)
    tree->NextTopic();
    // The next topic is worked out from the current item, which the lock keeps at "Title page";
    // the request therefore names "With parameters".
    EXPECT_EQ(pages.shown, std::vector<std::string>{f + "p2.htm"});
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Title page");
    tree->Lock(false);
    pages.shown.clear();
    // From "Title page" this stays inside "Chapter 1" and does not run on to the end of the tree.
    tree->LastTopic();  // the last item at the current item's level and below
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Own toolset");
    ASSERT_TRUE(tree->SelectItem(Find("Chapter 2")));
    // From "Chapter 2", already the last at its level, the move goes down to its last child,
    // "Absolute".
    tree->LastTopic();
    EXPECT_EQ(U8(tree->GetItemText(tree->GetCurrentItem())), "Absolute");
    // The course was loaded without a group, so the chapter is itself the root above the current
    // page.
    EXPECT_EQ(U8(tree->GetCurrentGroup()), "Chapter 2");
    EXPECT_EQ(U8(tree->GetCurrentTitle()), "Absolute");
}

}  // namespace
