// The Registration dialog from the program's template, run for real.
#include "shell/userdatabase.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/resources/chain.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/userdata.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs PromptLogin with the modal hook as the user: the hook gets the dialog's window, checks it
// and clicks its buttons. Message boxes are answered with IDOK and collected in `boxes`.
class LoginDialog : public ::testing::Test
{
protected:
    TempRegistry reg;
    std::vector<CString> boxes;
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();
        // Clears out messages still waiting from before, so they are not handled in the middle of
        // this test's dialog.
        AfxPumpPendingMessages();
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The tests' hooks capture their local variables by reference, so they must not outlive
        // the test.
        AfxSetModalHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
    }
};

// Sends the dialog what a clicked button sends. SendMessage returns after the message is handled,
// so the caller can check the effect on its next line.
void Click(HWND dlg, int id)
{
    ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// A picture of the dialog for a person to look at, when a run under a real X server asks.
void Shot(HWND dlg, const char* name)
{
    const char* dir = std::getenv("PRAXIUM_SHOT_DIR");
    if (!dir) return;
    ::UpdateWindow(dlg);
    // Several rounds, so that painting can finish before the root window is captured.
    for (int i = 0; i < 20; ++i) AfxPumpPendingMessages();
    std::string cmd = std::string("import -window root ") + dir + "/" + name + ".png";
    (void)!std::system(cmd.c_str());
}

}  // namespace

TEST_F(LoginDialog, PresetNameSendsTheFocusToThePassword)
{
    // Set before the dialog opens, which takes its preset name from here.
    SetLastUserSetting(u"anna");
    CString name, password;
    AfxSetModalHook([&](HWND h) {
        EXPECT_EQ(GetWindowTextString(h), CString(u"Registration"));
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_LOGIN_NAME)), CString(u"anna"));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, IDC_LOGIN_PASSWORD));
        EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(h, IDC_LOGIN_PASSWORD), GWL_STYLE) & ES_PASSWORD);
        ::SetWindowText(::GetDlgItem(h, IDC_LOGIN_PASSWORD), u"geheim");
        Shot(h, "login-preset");
        // The hook has to end the dialog, as PromptLogin returns after that.
        Click(h, IDOK);
    });
    ASSERT_TRUE(PromptLogin(name, password));
    EXPECT_EQ(name, CString(u"anna"));
    EXPECT_EQ(password, CString(u"geheim"));
}

TEST_F(LoginDialog, EmptyNameIsRefusedAndCancelEnds)
{
    SetLastUserSetting(u"");
    CString name, password;
    AfxSetModalHook([&](HWND h) {
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, IDC_LOGIN_NAME));
        Click(h, IDOK);  // refused: the dialog stays
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], CString(u"Please enter your name."));
        EXPECT_TRUE(::IsWindowVisible(h));
        Shot(h, "login-empty");
        Click(h, IDCANCEL);
    });
    // The refused OK must not count as a login: Cancel decides the result.
    EXPECT_FALSE(PromptLogin(name, password));
}
