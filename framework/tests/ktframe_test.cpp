/*
 * Checks the main frame's window class, saved placement, status bar text and view commands by
 * sending messages to a live frame. The fixture supplies an application named Lab and a fresh
 * command line, and NewFrame builds a frame with a one-pane status bar. Placement and start mode
 * live in the application object, so they have to be set before a frame is created. The idle
 * message is shared by all frames, so it is reset after each test.
 */
#include "framework/ktframewndex.h"
#include "framework/winappex.h"
#include "platform/registry/tests/temp_registry.h"
#include "ui_fixture.h"

namespace {

// Replaces the actual view switch with a record of the requested ids and updates the current id
// itself, since the menu state is derived from it. A forbidden id of 0 blocks no view command.
struct ViewFrame : CKTFrameWndEx
{
    CMFCStatusBar bar;
    UINT forbidden = 0;
    std::vector<UINT> switched;
    BOOL SwitchView(UINT id) override
    {
        switched.push_back(id);
        m_nCurrentViewId = id;
        return TRUE;
    }
    BOOL CanSwitchView(UINT id, BOOL) override { return id != forbidden; }
};

class Frame : public UiTest
{
protected:
    // Declared before app, so it is in place before the application object is built and outlives
    // it.
    TempRegistry reg;
    CWinAppEx app{u"Lab"};
    void SetUp() override
    {
        UiTest::SetUp();
        app.SetRegistryKey(u"VARONEX");
        AfxSetCommandLineArgs({u"praxium"});
    }
    void TearDown() override
    {
        AfxSetCommandLineArgs({});
        // The idle message is static state and would otherwise carry over into the next test.
        CKTFrameWndEx::SetIdleMessage(0);
        UiTest::TearDown();
    }
    static CString StatusText(CKTFrameWndEx* f) { return f->GetMessageBar()->GetPaneText(0); }
    template <class F = ViewFrame>
    F* NewFrame()
    {
        // The tests end a frame by destroying its window and do not delete the pointer, since an
        // MFC frame deletes itself once its window is gone.
        auto* f = new F;
        EXPECT_TRUE(f->Create(nullptr, u"Lab", WS_OVERLAPPEDWINDOW));
        // A single separator pane takes index 0, the pane that StatusText reads.
        const UINT ids[] = {ID_SEPARATOR};
        EXPECT_TRUE(f->bar.Create(f));
        f->bar.SetIndicators(ids, 1);
        return f;
    }
};

}  // namespace

TEST_F(Frame, ClassIsNamedAfterTheApplicationAndRegisteredOnce)
{
    auto* a = NewFrame();
    // The second frame has to reuse the class registered for the first, and both must report the
    // same name.
    auto* b = NewFrame();
    EXPECT_EQ(CKTFrameWndEx::GetFrameClassName(), CString(u"FRM:Lab"));
    char16_t name[64] = {};
    ::GetClassName(a->m_hWnd, name, 64);
    EXPECT_EQ(CString(name), CString(u"FRM:Lab"));
    ::GetClassName(b->m_hWnd, name, 64);
    EXPECT_EQ(CString(name), CString(u"FRM:Lab"));
    EXPECT_EQ(::FindWindow(u"FRM:Lab", nullptr) != nullptr, true);
    a->DestroyWindow();
    b->DestroyWindow();
}

TEST_F(Frame, SavedPlacementOnlyWhenOnScreenAndMinimisedStartKept)
{
    struct Case
    {
        CRect saved;
        int savedShow;
        int startShow;
        bool taken;
        int showAfter;
    };
    const Case cases[] = {
        {CRect(100, 80, 700, 480), SW_SHOWMAXIMIZED, SW_SHOWNORMAL, true, SW_SHOWMAXIMIZED},
        {CRect(5000, 5000, 5600, 5400), SW_SHOWMAXIMIZED, SW_SHOWNORMAL, false, SW_SHOWNORMAL},
        {CRect(100, 80, 700, 480), SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, true, SW_SHOWMINNOACTIVE},
    };
    for (const Case& c : cases) {
        // Stored before the frame exists, because creating the frame is what reads the placement
        // back and may change m_nCmdShow. A rectangle at (5000, 5000) is off the screen, so both
        // it and its maximised state are ignored. A minimised start takes the rectangle but keeps
        // its own show command.
        app.StoreWindowPlacement(c.saved, 0, c.savedShow);
        app.m_nCmdShow = c.startShow;
        auto* f = NewFrame();
        CRect r;
        f->GetWindowRect(&r);
        EXPECT_EQ(r.Width() == 600 && r.Height() == 400 && r.left == 100, c.taken) << c.saved.left;
        EXPECT_EQ(app.m_nCmdShow, c.showAfter);
        f->DestroyWindow();
    }
    app.m_nCmdShow = SW_SHOWNORMAL;
    // an embedded start restores nothing
    AfxSetCommandLineArgs({u"praxium", u"/Embedding"});
    CRect r;
    int flags = 0, show = 0;
    // A placement is still stored from the loop, so it is the /Embedding switch that makes the
    // load fail.
    EXPECT_FALSE(app.LoadWindowPlacement(r, flags, show));
    AfxOleSetUserCtrl(true);
}

TEST_F(Frame, IdleTextAndMenuPrompts)
{
    auto* f = NewFrame();
    EXPECT_EQ(StatusText(f), CString(u"Ready"));
    f->SendMessage(WM_MENUSELECT, MAKEWPARAM(57697, 0), 1);
    EXPECT_EQ(StatusText(f), CString(u"Quits the application"));
    // Flags of 0xFFFF with no menu handle announce that the menu has closed, which brings the idle
    // text back.
    f->SendMessage(WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
    EXPECT_EQ(StatusText(f), CString(u"Ready"));

    app.m_pMainWnd = f;
    CKTFrameWndEx::SetIdleMessage(1281);  // any string will do as the idle text
    EXPECT_EQ(StatusText(f), CString(u"Unknown error."));
    // 57345 is MFC's standard idle message, so asking for it must show the replacement text as
    // well.
    f->SendMessage(WM_SETMESSAGESTRING, 57345);
    EXPECT_EQ(StatusText(f), CString(u"Unknown error."));
    CKTFrameWndEx::SetIdleMessage(0);
    EXPECT_EQ(StatusText(f), CString(u"Ready"));
    // An id of 0 stands for the idle message and is reported as 57345.
    f->SetLastMessageId(0, TRUE);
    EXPECT_EQ(f->GetLastMessageId(), 57345u);
    // Cleared first so that the application does not keep a pointer to a destroyed frame.
    app.m_pMainWnd = nullptr;
    f->DestroyWindow();
}

TEST_F(Frame, ViewCommandsSwitchAndShowStateAndExitCloses)
{
    auto* f = NewFrame();
    f->forbidden = 59650;
    f->SendMessage(WM_COMMAND, 59648);
    ASSERT_EQ(f->switched.size(), 1u);
    EXPECT_EQ(f->GetCurrentViewId(), 59648u);
    EXPECT_EQ(f->GetViewMenuId(59648), 1u);

    CMenu popup;
    popup.CreatePopupMenu();
    for (UINT id : {59648u, 59649u, 59650u}) popup.AppendMenu(MF_STRING, id, u"view");
    // Menu state is worked out when the popup is about to open: the current view is checked, a
    // view that may not be switched to is greyed, and the rest stay plain.
    f->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0);
    EXPECT_TRUE(popup.GetMenuState(59648, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(popup.GetMenuState(59649, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED));
    EXPECT_TRUE(popup.GetMenuState(59650, MF_BYCOMMAND) & MF_GRAYED);
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE;
    popup.GetMenuItemInfo(59648, &info);
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);

    // Copied now because the exit command destroys the frame, after which f must not be used.
    HWND h = f->m_hWnd;
    f->SendMessage(WM_COMMAND, 57697);
    EXPECT_FALSE(::IsWindow(h));
}
