// The chart on a real X server (this program again under a virtual one, with a window manager):
// a label dragged by the pointer through xdotool, held inside the chart while the pointer goes
// past its edge, and a text dropped onto the chart, with a picture for a person to look at.
#include "charts/chart.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/oledrop.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class XChart : public CChart
{
public:
    XChart()
    {
        GetXAxis()->SetRange(0, 0.02, 0);
        GetXAxis()->SetTitle(CString(u"t [#s]"));
        AddAxis(0, TRUE, 1215)->SetRange(-0.01, 0.01, 0);
        m_pCurrentAxis->SetTitle(CString(u"U [#V]"));
        m_gridX = m_gridY = LOGPEN{PS_DOT, {1, 1}, RGB(150, 150, 150)};
    }
};

void Xdotool(const std::string& args)
{
    // in the background: the program must keep taking the pointer's events meanwhile
    const std::string command = "(sleep 0.3; xdotool " + args + ") > /dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace

TEST(ChartOnXServer, LabelDraggedByThePointerStaysInsideAndTextDrops)
{
    if (!std::getenv("PRAXIUM_XVFB_CHILD")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run or xdotool is missing";
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        const std::string inner = "(openbox > /dev/null 2>&1 &) ; sleep 0.5; '" + std::string(self) +
                                  "' --gtest_filter=ChartOnXServer.*";
        const std::string command = "PRAXIUM_XVFB_CHILD=1 QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s \"-screen 0 1280x800x24\" sh -c \"" +
                                    inner + "\" > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots" / "charts" /
                                            "chart-xvfb.png"));
        return;
    }
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"chart", WS_POPUP, 60, 60, 640, 420, nullptr, nullptr));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto* chart = new XChart;
    ASSERT_TRUE(chart->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 420), &parent, 1));
    parent.ShowWindow(SW_SHOW);
    AfxPumpUntil([] { return false; }, 700);  // mapped and painted by the server
    CLabel* label = chart->AddLabel(300, 200, u"Drag me", false);
    chart->Invalidate(FALSE);
    AfxPumpUntil([] { return false; }, 200);

    // press on the label, then move far right of the chart and release there
    CPoint grab(label->m_rect.left + 5, label->m_rect.bottom - 4);
    chart->ClientToScreen(&grab);
    CRect client;
    chart->GetClientRect(&client);
    chart->ClientToScreen(&client);
    const CRect start = label->m_rect;
    Xdotool("mousemove " + std::to_string(grab.x) + " " + std::to_string(grab.y) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
            std::to_string(grab.x + 60) + " " + std::to_string(grab.y + 20) + " sleep 0.2 mousemove " +
            std::to_string(client.right + 300) + " " + std::to_string(grab.y + 20) + " sleep 0.3 mouseup 1");
    ASSERT_TRUE(AfxPumpUntil([&] { return label->m_rect != start && !CChartBase::IsDraggingLabel(); }, 15000));
    CRect inside;
    chart->GetClientRect(&inside);
    EXPECT_GT(label->m_rect.left, start.left + 50);
    // the pointer was held at the chart's right edge: the label's anchor did not leave the chart
    EXPECT_LT(label->m_rect.left, inside.right);
    EXPECT_EQ(label->m_rect.bottom, start.bottom + 20);

    // a text dropped onto the chart
    EXPECT_EQ(AfxDropTextForTest(chart->m_hWnd, u"Dropped", POINT{120, 120}, MK_CONTROL), DROPEFFECT_COPY);
    EXPECT_EQ(chart->GetLabels().size(), 2u);
    chart->Invalidate(FALSE);
    AfxPumpUntil([] { return false; }, 400);

    const auto dir = std::filesystem::path(PRAXIUM_TEST_BINARY_DIR) / "screenshots" / "charts";
    std::filesystem::create_directories(dir);
    CRect frame;
    parent.GetWindowRect(&frame);
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.left, frame.top, frame.Width(), frame.Height()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString((dir / "chart-xvfb.png").string())));
    parent.DestroyWindow();
}
