// praxium-busymark PARENT_PID X Y WIDTH HEIGHT RRGGBB
//
// Draws the turning busy mark of an animation control in a frameless window that stays above
// everything at the given screen rectangle, on a background of the given colour, while the
// program that started it is blocked. It ends when it is killed, when the starting process has
// gone, or when the window system cannot be reached (status 1).
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

class Mark : public QWidget
{
public:
    Mark(QColor back) : m_back(back)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                       Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::Tool);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Step()
    {
        m_phase = (m_phase + 1) % kDots;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // the control's own mark, drawn the same way
        QPainter p(this);
        p.fillRect(rect(), m_back);
        p.setRenderHint(QPainter::Antialiasing);
        QPointF c(width() / 2.0, height() / 2.0);
        double r = std::min(width(), height()) / 2.0 - 3;
        for (int i = 0; i < kDots; ++i) {
            double a = 2 * 3.14159265 * i / kDots;
            int shade = 60 + 180 * ((i + kDots - m_phase) % kDots) / kDots;
            p.setBrush(QColor(shade, shade, shade));
            p.setPen(Qt::NoPen);
            p.drawEllipse(c + QPointF(std::cos(a) * r * 0.75, std::sin(a) * r * 0.75), r / 6, r / 6);
        }
    }

private:
    static constexpr int kDots = 12;
    QColor m_back;
    int m_phase = 0;
};

bool Number(const char* s, long lo, long hi, long* out)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!end || *end || end == s || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    long parent = 0, x = 0, y = 0, w = 0, h = 0;
    if (argc != 7 || !Number(argv[1], 1, 1L << 30, &parent) || !Number(argv[2], -100000, 100000, &x) ||
        !Number(argv[3], -100000, 100000, &y) || !Number(argv[4], 1, 4096, &w) || !Number(argv[5], 1, 4096, &h)) {
        std::fprintf(stderr, "usage: praxium-busymark PARENT_PID X Y WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    unsigned long rgb = std::strtoul(argv[6], nullptr, 16) & 0xFFFFFF;
    // no orphan: the kernel ends this process with its parent, and a parent gone before that was
    // set up is seen at once
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != static_cast<pid_t>(parent)) return 0;

    // the window system or nothing: without one the caller keeps its own mark
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return 1;
    QApplication app(argc, argv);
    Mark mark(QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)));
    mark.setGeometry(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    mark.show();
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] { mark.Step(); });
    step.start(80);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (::getppid() != static_cast<pid_t>(parent)) app.quit();
    });
    watch.start(200);
    return app.exec();
}
