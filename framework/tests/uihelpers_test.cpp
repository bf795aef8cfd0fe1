// The small user-interface helpers: prompt dialog, key and mouse state, message pump, folders.
#include "framework/uihelpers.h"
#include "framework/filepath.h"

#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/dc.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_misc.h"
#include "resources/praxium/ids/framework_ui.h"
#include "resources/praxium/ids/hardware.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Sends the changes as one batch in the order given; true presses a key and false releases it. A
// pressed key stays down until a later call releases it, so each test must release what it
// pressed.
void Keys(std::initializer_list<std::pair<int, bool>> keys)
{
    std::vector<INPUT> in;
    for (auto [vk, down] : keys) {
        INPUT i;
        i.ki.wVk = static_cast<WORD>(vk);
        i.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

TEST(UiHelpers, ModifierFlagsAndCursorSteps)
{
    AfxPumpPendingMessages();
    EXPECT_EQ(GetModifierFlags(), 0u);
    Keys({{VK_CONTROL, true}, {VK_SHIFT, true}});
    // The two held keys combine as bits, 8 and 4 giving 12.
    EXPECT_EQ(GetModifierFlags(), 8u | 4u);
    EXPECT_TRUE(IsKeyDown(VK_CONTROL, true));
    ::SetCursorPos(100, 100);
    POINT p;
    EXPECT_TRUE(MoveCursorByKey(VK_LEFT, p));
    EXPECT_EQ(p.x, 90) << "ten pixels with Ctrl held";
    EXPECT_EQ(p.y, 100);
    Keys({{VK_CONTROL, false}, {VK_SHIFT, false}});
    // Without Ctrl the step is one pixel, taken from where the last move left the cursor: 100
    // becomes 101 and x stays at 90.
    EXPECT_TRUE(MoveCursorByKey(VK_DOWN, p));
    EXPECT_EQ(p.x, 90);
    EXPECT_EQ(p.y, 101);
    POINT now;
    ::GetCursorPos(&now);
    // The cursor itself must have moved, not just the point handed back.
    EXPECT_EQ(now.x, 90);
    EXPECT_EQ(now.y, 101);
    // Home names no direction, so the key is reported as not handled.
    EXPECT_FALSE(MoveCursorByKey(VK_HOME, p));
    EXPECT_FALSE(IsMouseButtonDown());
}

TEST(UiHelpers, PumpMessagesStopsAtQuit)
{
    AfxPumpPendingMessages();
    EXPECT_TRUE(PumpMessages());
    ::PostQuitMessage(3);
    EXPECT_FALSE(PumpMessages());
    MSG m;
    // Besides the check, this takes the quit out of the queue; left there, it would end the
    // message loop of a later test on this thread.
    ASSERT_TRUE(::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT) << "the quit stays for the thread's own loop";
    EXPECT_EQ(m.wParam, 3u);
}

struct PromptFixture : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(RegisterPraxiumResources()); }
    // The hook is global and would otherwise run for the dialogs of later tests.
    void TearDown() override { AfxSetModalHook(nullptr); }
};

TEST_F(PromptFixture, OkTakesTheEditedTextAndCancelKeepsIt)
{
    CString text = u"start";
    // Plays the user while PromptForText blocks. The command is posted and not sent, so the hook
    // has returned before the dialog acts on it and closes.
    AfxSetModalHook([](HWND h) {
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_LINE_INPUT_EDIT)), CString(u"start"));
        ::SetDlgItemText(h, IDC_LINE_INPUT_EDIT, u"edited");
        ::PostMessage(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(PromptForText(IDS_FLOATING_POINT_ERROR, IDS_FLOATING_POINT_ERROR, text));
    EXPECT_EQ(text, CString(u"edited"));
    AfxSetModalHook([](HWND h) {
        ::SetDlgItemText(h, IDC_LINE_INPUT_EDIT, u"thrown away");
        ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
    });
    // Cancelled this time, so text must keep the result of the first call and not take what was
    // typed.
    EXPECT_FALSE(PromptForText(0, 0, text));
    EXPECT_EQ(text, CString(u"edited"));
}

TEST_F(PromptFixture, TheDialogGrowsWithALongPrompt)
{
    struct Geometry
    {
        // Pixels, with the two tops in client coordinates, so the dialog's place on the screen
        // does not affect the comparison.
        int prompt, editTop, okTop, client;
    };
    // Opens the dialog, notes its layout from inside the modal hook and cancels it. The hook may
    // fill in the local g by reference because PromptForText does not return before the dialog has
    // closed.
    auto measure = [](UINT promptId) {
        Geometry g{};
        AfxSetModalHook([&g](HWND h) {
            RECT r;
            auto top = [&](int id) {
                ::GetWindowRect(::GetDlgItem(h, id), &r);
                POINT p{r.left, r.top};
                ::ScreenToClient(h, &p);
                return p.y;
            };
            ::GetWindowRect(::GetDlgItem(h, IDC_LINE_INPUT_PROMPT), &r);
            g.prompt = r.bottom - r.top;
            g.editTop = top(IDC_LINE_INPUT_EDIT);
            g.okTop = top(IDOK);
            ::GetClientRect(h, &r);
            g.client = r.bottom;
            ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        CString t;
        PromptForText(0, promptId, t);
        return g;
    };
    Geometry shortOne = measure(IDS_FLOATING_POINT_ERROR);
    Geometry longOne = measure(IDS_FIRMWARE_TOO_OLD);
    // Whatever lies below the prompt must move by exactly the prompt's growth: if it is 30 pixels
    // taller, the edit field, the OK button and the bottom of the client area are each 30 lower.
    int grow = longOne.prompt - shortOne.prompt;
    EXPECT_GT(grow, 0);
    EXPECT_EQ(longOne.editTop - shortOne.editTop, grow);
    EXPECT_EQ(longOne.okTop - shortOne.okTop, grow);
    EXPECT_EQ(longOne.client - shortOne.client, grow);
}

TEST(UiHelpers, FoldersAndThePreselectedPath)
{
    auto dir = std::filesystem::temp_directory_path() / "praxium_uihelpers";
    std::filesystem::create_directories(dir / "inner");
    CString base = CString::FromUtf8(dir.string());
    EXPECT_TRUE(IsDirectory(base));
    EXPECT_TRUE(FileExists(base)) << "a folder counts";
    EXPECT_FALSE(IsDirectory(base + u"/missing"));
    CommonDialogRequest seen;
    // Answers in place of the user and keeps the request, so the folder the dialog would have
    // opened with can be checked.
    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer& a) {
        seen = r;
        a.files = {base + u"/inner"};
        return true;
    });
    // Neither gone nor file.txt exists, so two parts have to be cut off before a folder is found.
    CString path = base + u"\\inner\\gone\\file.txt";
    EXPECT_TRUE(BrowseForFolder(nullptr, path, 0, 0, true));
    EXPECT_EQ(seen.initial, base + u"\\inner") << "shortened to the folder that exists";
    // The answer is written with a slash and the starting folder with a backslash, so this shows
    // that the path came from the answer.
    EXPECT_EQ(path, base + u"/inner");
    AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer&) { return false; });
    EXPECT_FALSE(BrowseForFolder(nullptr, path));
    EXPECT_EQ(path, base + u"/inner") << "cancel leaves the path";
    AfxSetCommonDialogHook(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(UiHelpers, SelectAllMoveDownAndComboFill)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &parent, 7));
    edit.SetWindowText(u"hello");
    SelectAllAndFocus(&parent, 7);
    EXPECT_EQ(::GetFocus(), edit.m_hWnd);
    // "hello" has five characters; a selection of all of it packs start 0 into the low word and
    // end 5 into the high word.
    EXPECT_EQ(edit.GetSel(), static_cast<DWORD>(MAKELONG(0, 5)));
    MoveControlDown(&parent, 7, 15);
    CRect r;
    edit.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    // Moved by 15, from 10 to 25 at the top and 30 to 45 at the bottom, with size and x unchanged.
    EXPECT_EQ(r, CRect(10, 25, 110, 45));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 80, 100), &parent, 8));
    combo.AddString(u"old");
    FillComboBox(&combo, u"ADD; MULT", u';');
    // The old entry is gone and only the two parts of the string remain.
    ASSERT_EQ(combo.GetCount(), 2);
    CString t;
    combo.GetLBText(1, t);
    // The blank after the separator is not part of the entry.
    EXPECT_EQ(t, CString(u"MULT"));
    parent.DestroyWindow();
}

}  // namespace
