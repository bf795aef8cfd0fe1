// The value bars' controls on a real X display (the child run below): the value field, the spin
// control drawn in "Seg7", the value panels and the console with its blinking caret, as the
// server shows them, written to the screenshots.
#include "framework/spinlistctrl.h"
#include "framework/tests/ui_fixture.h"
#include "framework/valuecontrol.h"
#include "framework/valuewindow.h"
#include "framework/viewconsole.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

class ValueBarsOnX : public UiTest
{
};

TEST_F(ValueBarsOnX, ControlsOnARealDisplay)
{
    if (!std::getenv("PRAXIUM_XVFB_CHILD")) {
        // the test itself: this program again under a virtual X server
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        const auto shot = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots" / "valuebars-xvfb.png";
        std::filesystem::remove(shot);
        const std::string command = "PRAXIUM_XVFB_CHILD=1 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s \"-screen 0 1280x800x24\" '" +
                                    std::string(self) + "' --gtest_filter=ValueBarsOnX.ControlsOnARealDisplay > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(std::filesystem::exists(shot));
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"Value bars", WS_POPUP | WS_VISIBLE, 40, 40, 560, 300, nullptr, nullptr));

    CValueControl field;
    ASSERT_TRUE(field.Create(u"Kp", WS_VISIBLE | VCS_THREEROWS, CRect(10, 10, 110, 70), &host, 1));
    field.SetWindowPos(nullptr, 0, 0, 100, field.GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
    field.m_captionColor = RGB(0, 0, 128);
    field.SetRange(0.1, 10, 0.1, 1);
    field.DrawValue(2.5);

    CSpinListCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(130, 10, 210, 40), &host, 2));
    EXPECT_EQ(CString(CSpinListCtrl::DisplayFace()), CString(u"Seg7"));
    spin.SetRange(0, 180, 0, 3);
    spin.SetSpinRange(0, 180, 90);
    spin.SetValue(90, 90);
    spin.Layout(TRUE);

    CValueWindow small, large;
    ASSERT_TRUE(small.Create(WS_VISIBLE, CRect(250, 10, 350, 60), &host, 3));
    ASSERT_TRUE(large.Create(WS_VISIBLE, CRect(360, 10, 550, 110), &host, 4));
    for (CValueWindow* p : {&small, &large}) {
        p->SetCaption(p == &small ? u"U1" : u"U2");
        p->m_decimals = 2;
        p->SetValue(p == &small ? 1.25 : 230.0);
    }

    CViewConsoleCtrl console;
    ASSERT_TRUE(console.Create(WS_VISIBLE, CRect(10, 120, 550, 290), &host, 5));
    console.Printf(u"USS> %s\n", CString(u"03 02 00 01"));
    console.Printf(u"> ");
    host.ShowWindow(SW_SHOW);
    console.SetFocus();
    AfxPumpUntil([] { return false; }, 700);  // mapped and painted by the server

    // the caret blinks on the server's clock: seen on and off within generous waits
    EXPECT_TRUE(AfxPumpUntil([&] { return ::AfxIsCaretDrawn(console.m_hWnd) != FALSE; }, 10000)) << "on";
    EXPECT_TRUE(AfxPumpUntil([&] { return !::AfxIsCaretDrawn(console.m_hWnd); }, 10000)) << "off";
    EXPECT_TRUE(AfxPumpUntil([&] { return ::AfxIsCaretDrawn(console.m_hWnd) != FALSE; }, 10000)) << "on again";

    CRect frame;
    host.GetWindowRect(&frame);
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.left, frame.top, frame.Width(), frame.Height()).toImage();
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 5u);  // drawn, not an empty area of the screen
    const auto dir = std::filesystem::path(PRAXIUM_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.save(QString::fromStdString((dir / "valuebars-xvfb.png").string())));
}

}  // namespace
