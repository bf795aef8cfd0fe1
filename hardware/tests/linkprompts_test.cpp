/*
 * Checks the decisions behind two connection dialogs without a window. A choice object is built
 * with what the caller allows, takes button ids or typed text, and answers with an optional id
 * that is empty when the press has no effect. Refused login text is reported through a prompts
 * object, while accepted text stays in the choice for its getters. The last test covers the
 * functions that would show the dialogs.
 */
#include "hardware/linkprompts.h"
#include "fake_prompts.h"

#include <gtest/gtest.h>

TEST(LinkPrompts, UsbFailureDialogOffersWhatTheCallerAllows)
{
    const CUsbInitFailedChoice withExit(true, true, u"VARONEX Verdanta Interface");
    EXPECT_EQ(withExit.DialogId(), 20002u);
    EXPECT_EQ(withExit.OnButton(IDREPEAT), IDREPEAT);
    EXPECT_EQ(withExit.OnButton(IDSIMULATE), IDSIMULATE);
    EXPECT_EQ(withExit.OnButton(IDEXITPROGRAM), IDEXITPROGRAM);
    EXPECT_EQ(withExit.OnCancel(), IDEXITPROGRAM);

    // without the exit offer Escape and the (missing) exit button do nothing
    const CUsbInitFailedChoice noExit(false, false, u"x");
    EXPECT_EQ(noExit.DialogId(), 20003u);
    EXPECT_FALSE(noExit.OnCancel().has_value());
    EXPECT_FALSE(noExit.OnButton(IDEXITPROGRAM).has_value());
    EXPECT_FALSE(noExit.IsEnabled(IDSIMULATE));
    EXPECT_FALSE(noExit.OnButton(IDSIMULATE).has_value());
    EXPECT_EQ(noExit.OnButton(IDREPEAT), IDREPEAT);
}

TEST(LinkPrompts, LoginDialogNeedsAnAddressAndAPortNumber)
{
    FakePrompts prompts;
    // The first flag offers simulation and the second the exit, so IDSIMULATE is answered below
    // while the exit button and Escape give nothing.
    CSocketLoginChoice login(true, false, u"", 8080);
    EXPECT_FALSE(login.OnRepeat(u"  ", u"8080", prompts).has_value());
    ASSERT_EQ(prompts.messages.size(), 1u);  // 20017 "Please enter the server address (Name or IP)!"
    EXPECT_FALSE(login.OnRepeat(u"lab", u"70000", prompts).has_value());
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(login.GetAddress(), CString(u""));  // nothing taken over from a refused confirmation

    EXPECT_EQ(login.OnRepeat(u" lab-server ", u"9000", prompts), IDREPEAT);
    EXPECT_EQ(login.GetAddress(), CString(u"lab-server"));
    EXPECT_EQ(login.GetPort(), 9000);
    EXPECT_EQ(login.OnButton(IDSIMULATE), IDSIMULATE);
    EXPECT_FALSE(login.OnButton(IDEXITPROGRAM).has_value());
    EXPECT_FALSE(login.OnCancel().has_value());

    struct Case {
        const char16_t* text;
        int port;  // -1: refused
    } cases[] = {{u"1", 1}, {u"65535", 65535}, {u"0", -1}, {u"65536", -1}, {u"12a", -1}, {u"", -1}, {u"-5", -1}, {u" 80 ", 80}};
    for (const auto& c : cases) {
        const auto p = CSocketLoginChoice::ParsePort(c.text);
        // An empty result becomes -1, which no accepted port from 1 to 65535 can equal.
        EXPECT_EQ(p ? *p : -1, c.port) << CString(c.text).ToUtf8();
    }
}

TEST(LinkPrompts, WithoutAWindowLayerADialogCountsAsNotShown)
{
    CUsbInitFailedChoice usb(true, false, u"x");
    CSocketLoginChoice login(true, false, u"", 8080);
    EXPECT_EQ(AskUsbInitFailed(usb), IDEXITPROGRAM);
    // The exit answer comes from the function itself, since OnCancel of a login choice with these
    // flags gives nothing.
    EXPECT_EQ(AskServerLogin(login), IDEXITPROGRAM);
}
