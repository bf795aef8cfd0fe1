// Draws the meters' pictures into 24-bit bitmaps at build time: the gauge's dial and its eleven
// scales, the quantity selector and the external multimeter's rotary switches. Plain drawings in
// the grey of the instrument skin; magenta is transparent where a picture lies over another.
//
//   praxium-meterart dial|scales|selector|switch9|switch7 out.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Draws one picture in memory and saves it as an uncompressed 24-bit BMP. The command line picks a
// drawing function, which fills a Picture with a background and adds lines, discs, rectangles and
// text; these all end in Set, so clipping happens in one place. Angles are turned into points by
// At for dial, scales and knobs alike. Dial and scales share the sweep from kStart to kEnd and
// nearly equal radii, so changing one side alone puts the ticks off the arc. Save runs last and
// turns the top-down pixels into the file's layout.
struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kPanel{192, 192, 192};
constexpr Rgb kFace{248, 248, 240};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kDark{96, 96, 96};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{200, 0, 0};

class Picture
{
public:
    Picture(int w, int h, Rgb fill) : m_w(w), m_h(h), m_px(static_cast<size_t>(w * h), fill) {}
    void Set(int x, int y, Rgb c)
    {
        // Points outside the picture are dropped, so shapes may overhang the edges without checks
        // of their own.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y * m_w + x)] = c;
    }
    void Line(double x0, double y0, double x1, double y1, double width, Rgb c)
    {
        const double len = std::hypot(x1 - x0, y1 - y0);
        // Two discs per pixel of length keep the stroke closed: a length of 12 gives 25 steps of
        // 0.48 pixels. The added 1 keeps the divisor above zero when both ends coincide.
        const int steps = static_cast<int>(len * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
        }
    }
    void Disc(double cx, double cy, double r, Rgb c)
    {
        // The box is one pixel wider than the radius because the casts truncate; the test below
        // measures from pixel centres, hence the 0.5.
        for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y)
            for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) Set(x, y, c);
    }
    void Rect(int l, int t, int r, int b, Rgb c)
    {
        // Right and bottom are exclusive, so a rectangle from 0 to 1 is one pixel wide.
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
    // 5 x 7 glyphs of digits, '.', '%', 'm', 'V', scaled.
    void Text(int x, int y, const std::string& s, int scale, Rgb c)
    {
        // Bit 0x10 of a glyph row is the leftmost of five columns. Each character advances six
        // cells, the sixth being the gap; one without a glyph leaves a space.
        for (char ch : s) {
            const std::uint8_t* g = Glyph(ch);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (0x10 >> col)) Rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
            x += 6 * scale;
        }
    }
    // The gap after the last character is not counted: three characters at scale 1 take 18 - 1 =
    // 17 pixels.
    static int TextWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale - scale; }
    bool Save(const char* path) const
    {
        // BMP rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and take 16.
        const int stride = (m_w * 3 + 3) & ~3;
        const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * m_h);
        std::vector<std::uint8_t> f(size, 0);
        auto put32 = [&](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) f[static_cast<size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        put32(2, size);
        // Pixels start after the 14-byte file header and the 40-byte info header. Fields not set
        // here keep the zero the buffer was filled with.
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(m_w));
        put32(22, static_cast<std::uint32_t>(m_h));
        f[26] = 1;
        f[28] = 24;
        put32(34, static_cast<std::uint32_t>(stride * m_h));
        // A positive height means the bottom row comes first, so file row 0 is picture row m_h -
        // 1. Each pixel is stored blue, green, red.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const Rgb c = m_px[static_cast<size_t>((m_h - 1 - y) * m_w + x)];
                const size_t at = static_cast<size_t>(54 + y * stride + x * 3);
                f[at] = c.b;
                f[at + 1] = c.g;
                f[at + 2] = c.r;
            }
        FILE* out = std::fopen(path, "wb");
        if (!out) return false;
        const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
        // fclose comes first so the file is closed even after a short write, and an error that
        // shows only on closing still counts as failure.
        return std::fclose(out) == 0 && ok;
    }

private:
    static const std::uint8_t* Glyph(char ch)
    {
        static const std::uint8_t digits[10][7] = {
            {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},  {31, 2, 4, 2, 1, 17, 14},
            {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
            {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},
        };
        static const std::uint8_t point[7] = {0, 0, 0, 0, 0, 12, 12};
        static const std::uint8_t percent[7] = {24, 25, 2, 4, 8, 19, 3};
        static const std::uint8_t m[7] = {0, 0, 26, 21, 21, 17, 17};
        static const std::uint8_t v[7] = {17, 17, 17, 17, 17, 10, 4};
        static const std::uint8_t blank[7] = {};
        if (ch >= '0' && ch <= '9') return digits[ch - '0'];
        if (ch == '.') return point;
        if (ch == '%') return percent;
        if (ch == 'm') return m;
        if (ch == 'V') return v;
        return blank;
    }
    int m_w, m_h;
    // Row by row from the top; Save does the flipping.
    std::vector<Rgb> m_px;
};

// A point at distance d from the pivot, the angle clockwise on the screen from straight down.
void At(double cx, double cy, double degrees, double d, double& x, double& y)
{
    // With y growing downwards, 90 degrees gives (cx - d, cy) on the left and 180 the point
    // straight above the pivot.
    const double a = degrees * std::numbers::pi / 180;
    x = cx - d * std::sin(a);
    y = cy + d * std::cos(a);
}

constexpr int kDialW = 200, kDialH = 120, kScaleH = 110;
// A sweep of 100 degrees, symmetric about 180, which is straight up.
constexpr double kStart = 130, kEnd = 230;

Picture Dial()
{
    Picture p(kDialW, kDialH, kPanel);
    p.Rect(2, 2, kDialW - 2, kDialH - 2, kFace);
    p.Rect(0, 0, kDialW, 1, kWhite);
    p.Rect(0, 0, 1, kDialH, kWhite);
    p.Rect(0, kDialH - 1, kDialW, kDialH, kDark);
    p.Rect(kDialW - 1, 0, kDialW, kDialH, kDark);
    // the arc the scale stands on and the pivot's cap
    for (double a = kStart; a <= kEnd; a += 0.25) {
        // At radius 80 a quarter degree is about 0.35 pixels, so the dots join into a line.
        double x, y;
        At(kDialW / 2.0, kDialH, a, 80, x, y);
        p.Disc(x, y, 1, kBlack);
    }
    // The cap sits at the bottom edge, and its lower part is clipped away.
    p.Disc(kDialW / 2.0, kDialH - 1, 8, kDark);
    return p;
}

// One scale picture: ticks from 0 to the maximum and its numbers.
void Scale(Picture& p, int left, const std::string& top, const std::string& middle, const std::string& unit, bool percent)
{
    const double cx = left + kDialW / 2.0, cy = kScaleH;  // the pivot, below the picture's top by 10
    for (int i = 0; i <= 20; ++i) {
        const double a = kStart + (kEnd - kStart) * i / 20.0;
        // Of the 21 ticks, 0, 10 and 20 are the longest and carry the labels; 5 and 15 are of
        // middle length.
        const bool major = i % 10 == 0, half = i % 5 == 0;
        double x0, y0, x1, y1;
        // Ticks begin at 81, just outside the dial's arc at 80.
        At(cx, cy, a, 81, x0, y0);
        At(cx, cy, a, major ? 93 : half ? 90 : 87, x1, y1);
        p.Line(x0, y0, x1, y1, major ? 2 : 1, kBlack);
    }
    if (percent) {
        // the square law crowds the low end: mark the top fifth red
        for (double a = kStart + (kEnd - kStart) * 0.8; a <= kEnd; a += 0.25) {
            double x, y;
            At(cx, cy, a, 84, x, y);
            p.Disc(x, y, 1.5, kRed);
        }
    }
    // The text is centred across the point and ends above it: share 0.5 lies at y = 110 - 101 = 9,
    // so the glyphs start at y = 2.
    auto label = [&](double share, const std::string& s) {
        double x, y;
        At(cx, cy, kStart + (kEnd - kStart) * share, 101, x, y);
        p.Text(static_cast<int>(x) - Picture::TextWidth(s, 1) / 2, static_cast<int>(y) - 7, s, 1, kBlack);
    };
    label(0, "0");
    label(0.5, middle);
    label(1, top);
    p.Text(static_cast<int>(cx) - Picture::TextWidth(unit, 2) / 2, 52, unit, 2, kDark);
}

Picture Scales()
{
    Picture p(kDialW * 11, kScaleH, kMagenta);
    // image k is the scale of range 8 - k; image 9 is not used, 10 is the percent scale
    struct S {
        const char *top, *middle, *unit;
    };
    const S s[9] = {{"50", "25", "V"}, {"20", "10", "V"}, {"10", "5", "V"}, {"5", "2.5", "V"}, {"2", "1", "V"},
                    {"1", "0.5", "V"}, {"500", "250", "mV"}, {"200", "100", "mV"}, {"100", "50", "mV"}};
    // Clipping works on the whole strip, not on one image, so a scale must stay within its own 200
    // columns.
    for (int k = 0; k < 9; ++k) Scale(p, kDialW * k, s[k].top, s[k].middle, s[k].unit, false);
    Scale(p, kDialW * 10, "100", "50", "%", true);
    return p;
}

// A round knob with a pointer, one frame per position spread over 270 degrees.
Picture Knob(int frames, int size)
{
    Picture p(size * frames, size, kMagenta);
    for (int f = 0; f < frames; ++f) {
        const double cx = f * size + size / 2.0, cy = size / 2.0;
        p.Disc(cx, cy, size / 2.0 - 1, kDark);
        // The lighter disc is smaller and shifted up and left, which leaves a thicker dark rim at
        // the lower right.
        p.Disc(cx - 1, cy - 1, size / 2.0 - 3, kPanel);
        // Six frames stand 54 degrees apart, from 45 at the lower left clockwise to 315 at the
        // lower right. A single frame points up and avoids dividing by zero.
        const double a = frames > 1 ? 45 + 270.0 * f / (frames - 1) : 180;
        double x, y;
        At(cx, cy, a, size / 2.0 - 5, x, y);
        p.Line(cx, cy, x, y, 3, kBlack);
        p.Disc(cx, cy, 3, kBlack);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: praxium-meterart dial|scales|selector|switch9|switch7 out.bmp\n");
        return 2;
    }
    const std::string what = argv[1];
    Picture p = what == "dial"       ? Dial()
                : what == "scales"   ? Scales()
                : what == "selector" ? Knob(6, 40)
                : what == "switch9"  ? Knob(9, 48)
                : what == "switch7"  ? Knob(7, 48)
                                     : Picture(0, 0, kMagenta);
    // This list repeats the names above; a new picture has to be added to both, or it is refused
    // here or saved empty.
    if (what != "dial" && what != "scales" && what != "selector" && what != "switch9" && what != "switch7") {
        std::fprintf(stderr, "praxium-meterart: unknown picture '%s'\n", argv[1]);
        return 2;
    }
    if (!p.Save(argv[2])) {
        std::fprintf(stderr, "praxium-meterart: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
