// The please-wait dialog on the caller's thread: the owner disabled for its life, the caption
// default, formatted lines, Escape and Cancel keeping it open, and a quit message kept.
#include "framework/animdialog.h"

#include "platform/mfc/ui/dc.h"
#include "resources/praxium/ids/framework_busy.h"
#include "ui_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

class AnimDialogTest : public UiTest
{
protected:
    CWnd owner;
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
        owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        UiTest::TearDown();
    }
};

TEST_F(AnimDialogTest, OwnerDisabledWhileUpAndTextFormatted)
{
    {
        CAnimDialog dlg(IDD_LOADING_CONTENT, IDR_CLIP_LOADING, &owner);
        ASSERT_TRUE(dlg.IsUp());
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        if (CWinApp* app = AfxGetApp()) {
            CString caption;
            dlg.GetWindowText(caption);
            EXPECT_EQ(caption, app->m_pszAppName) << "the template has no caption";
        }
        dlg.SetText(u"Course %d of %d", 3, 12);
        CString line;
        dlg.GetDlgItemText(CAnimDialog::TextId, line);
        EXPECT_EQ(line, CString(u"Course 3 of 12"));
        const auto shots = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, CString::FromUtf8((shots / "busy-dialog.png").string())));

        // Escape and the Cancel button set the flag and leave the dialog open
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
        EXPECT_TRUE(dlg.IsCancelled());
        EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, ATextUpdatePumpsOnceTheIntervalHasPassedAndAlwaysShowsItsText)
{
    CAnimDialog dlg(IDD_LOADING_CONTENT, IDR_CLIP_LOADING, &owner);
    ASSERT_TRUE(dlg.IsUp());
    std::this_thread::sleep_for(std::chrono::milliseconds(CAnimDialog::kPumpIntervalMs + 10));
    dlg.PostMessage(WM_COMMAND, IDCANCEL);
    dlg.SetText(u"Course %d", 1);
    EXPECT_TRUE(dlg.IsCancelled()) << "the update after the interval dispatches the waiting press";
    // quick steps in a row: each shows its text, pumped or not
    for (int i = 2; i <= 50; ++i) dlg.SetText(u"Course %d", i);
    CString line;
    dlg.GetDlgItemText(CAnimDialog::TextId, line);
    EXPECT_EQ(line, CString(u"Course 50"));
}

TEST_F(AnimDialogTest, AMissingTemplateLeavesTheOwnerEnabled)
{
    {
        CAnimDialog dlg(4711, IDR_CLIP_LOADING, &owner);
        EXPECT_FALSE(dlg.IsUp());
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, AQuitMessageIsPostedAgain)
{
    CAnimDialog dlg(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
    ::PostQuitMessage(3);
    EXPECT_FALSE(dlg.PumpMessages());
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(dlg.PumpMessages());
}

}  // namespace

namespace {

HWND BusyWindow(CAnimThreadDialog* dlg) { return dlg ? dlg->m_hWnd : nullptr; }

TEST_F(AnimDialogTest, BusyAnimationDisablesTheOwnerAndIsGoneWhenItEnds)
{
    CAnimThreadDialog* shown = nullptr;
    HWND window = nullptr;
    {
        CBusyAnimation busy(IDD_CALIBRATING, IDR_CLIP_CALIBRATING, &owner);
        ASSERT_TRUE(busy.IsRunning());
        shown = busy.GetDialog();
        window = BusyWindow(shown);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(::IsWindowVisible(window));
        EXPECT_TRUE(::IsWindowEnabled(window));
        EXPECT_EQ(::GetParent(window), nullptr) << "made without a parent";
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        if (CWinApp* app = AfxGetApp()) {
            CString caption;
            shown->GetWindowText(caption);
            EXPECT_EQ(caption, app->m_pszAppName);
        }
        EXPECT_FALSE(shown->HasCancel());
        // Escape leaves it open
        ::SendMessage(window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(::IsWindow(window));
        EXPECT_TRUE(::IsWindowVisible(window));
    }
    // destroyed right after its work: the dialog is gone before the destructor returns
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, BusyAnimationCancelIsDisabledAtTheFirstPressAndTheMainWindowIsTheOwner)
{
    CWinApp theApp{u"Lab"};
    CWinApp* app = AfxGetApp();
    ASSERT_EQ(app, &theApp);
    app->m_pMainWnd = &owner;
    HWND window = nullptr;
    {
        CBusyAnimation busy(IDD_LOADING_CONTENT, IDR_CLIP_LOADING);
        ASSERT_NE(busy.GetDialog(), nullptr);
        window = busy.GetDialog()->m_hWnd;
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd)) << "no parent given: the main window";
        EXPECT_TRUE(busy.GetDialog()->HasCancel());
        CString caption;
        busy.GetDialog()->GetWindowText(caption);
        EXPECT_EQ(caption, CString(u"Lab")) << "a template without a caption shows the program's name";
        HWND cancel = ::GetDlgItem(window, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        ::SendMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        EXPECT_FALSE(::IsWindowEnabled(cancel));
        EXPECT_TRUE(::IsWindowVisible(window));
    }
    app->m_pMainWnd = nullptr;
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

TEST_F(AnimDialogTest, BusyAnimationWithoutItsTemplateLeavesEverythingAsItWas)
{
    {
        CBusyAnimation busy(4711, IDR_CLIP_CALIBRATING, &owner);
        EXPECT_FALSE(busy.IsRunning());
        EXPECT_EQ(busy.GetDialog(), nullptr);
        EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd)) << "no animation, nothing disabled";
    }
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
}

}  // namespace
