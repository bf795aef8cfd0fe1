/*
 * Checks the numeric helpers, the amplitude spectrum with its harmonic analysis, and the record
 * that holds a spectrum. The signals are synthetic, so the expected results follow from
 * arithmetic. The transform needs a fixed order of calls: set the size, fill the input, compute,
 * then read the magnitudes or analyse harmonics. The record is checked for handing over its values
 * and for its exact stored bytes.
 */
#include "framework/spectrum.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

TEST(Numeric, CountDecimals)
{
    // The count stops at 5 even where more digits follow, and a negative value gives 0 whatever
    // its fraction.
    struct Case {
        double v;
        int want;
    } cases[] = {{0.25, 2}, {3, 0}, {0.1234567, 5}, {-0.5, 0}, {2.5, 1}, {0.001, 3}};
    for (const Case& c : cases) EXPECT_EQ(CountDecimals(c.v), c.want) << c.v;
}

TEST(Numeric, WaveformValuesOfOnePeriod)
{
    std::vector<double> x(64);
    // One whole period, so the sine averages out and the offset 0.5 remains as the mean. Samples
    // 16 and 48 fall exactly on the extremes, 1.5 and -0.5, which allows the tight tolerance. The
    // 0.75 under the root for kind 3 is 1/2 from the sine plus 0.5 squared.
    for (int i = 0; i < 64; ++i) x[static_cast<size_t>(i)] = std::sin(kTwoPi * i / 64) + 0.5;
    struct Case {
        int kind;
        double want;
    } cases[] = {
        {1, 0.5}, {3, std::sqrt(0.5 + 0.25)}, {4, 1.5}, {5, -0.5}, {6, 1}, {7, 0}, {8, 1}, {9, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(ComputeWaveformValue(x.data(), 64, c.kind), c.want, 1e-12) << c.kind;
    std::vector<double> s(64);
    for (int i = 0; i < 64; ++i) s[static_cast<size_t>(i)] = std::sin(kTwoPi * i / 64);
    EXPECT_NEAR(ComputeWaveformValue(s.data(), 64, 3), 1 / std::sqrt(2.0), 1e-12);
    // The mean of the absolute value is 2/pi for a continuous sine. With 64 samples it comes to
    // about 0.6361 instead of 0.6366, hence the wider tolerance.
    EXPECT_NEAR(ComputeWaveformValue(s.data(), 64, 2), 2 / 3.141592653589793, 1e-3);
}

TEST(Spectrum, SineOfKnownAmplitudeAndFrequency)
{
    // a power of two and a mixed-radix size, the sine on bin n/8 with a phase offset
    for (int n : {1024, 1000}) {
        CRealFft fft;
        ASSERT_TRUE(fft.SetSize(n));
        // Bin 128 or 125: a whole number of periods fits the block, so the sine stays in one bin
        // and does not leak into its neighbours.
        const int bin = n / 8;
        const double amplitude = 3.2, dc = 0.75;
        for (int i = 0; i < n; ++i) fft.GetInput()[i] = dc + amplitude * std::sin(kTwoPi * bin * i / n + 0.3);
        fft.ComputeAmplitudeSpectrum();
        const double* m = fft.GetMagnitudes();
        // The search starts at bin 1 to pass over the DC part; subtracting m, not m + 1, gives the
        // bin number itself.
        int peak = static_cast<int>(std::max_element(m + 1, m + n / 2) - m);
        EXPECT_EQ(peak, bin);
        // Magnitudes are in units of the signal: a sine of amplitude 3.2 reads 3.2 for either
        // block size, and bin 0 reads the plain mean.
        EXPECT_NEAR(m[bin], amplitude, amplitude * 0.001);
        EXPECT_NEAR(m[0], dc, dc * 0.001);
        HarmonicResult r;
        EXPECT_TRUE(fft.AnalyseHarmonics(r, bin));
        EXPECT_NEAR(r.distortionToFundamental, 0, 1e-9);
        EXPECT_NEAR(r.distortionToTotal, 0, 1e-9);
        EXPECT_NEAR(r.fundamental, amplitude, amplitude * 0.001);
        EXPECT_NEAR(r.dc, dc, dc * 0.001);
    }
}

TEST(Spectrum, TotalHarmonicDistortionOfAKnownSignal)
{
    // fundamental 1, 3rd harmonic 0.3, 5th 0.4: THD = 0.5 / 1 = 50 %, to total 0.5 / sqrt(1.25)
    const int n = 4096, k = 16;
    CRealFft fft;
    ASSERT_TRUE(fft.SetSize(n));
    for (int i = 0; i < n; ++i) {
        double t = kTwoPi * k * i / n;
        // The harmonics fall on bins 48 and 80, well below n/2 = 2048. Their phase does not
        // matter, as the magnitudes add as squares: sqrt(0.09 + 0.16) = 0.5.
        fft.GetInput()[i] = std::sin(t) + 0.3 * std::sin(3 * t) + 0.4 * std::cos(5 * t);
    }
    fft.ComputeAmplitudeSpectrum();
    HarmonicResult r;
    ASSERT_TRUE(fft.AnalyseHarmonics(r, k));
    EXPECT_NEAR(r.distortionToFundamental, 50, 0.05);
    EXPECT_NEAR(r.distortionToTotal, 50 / std::sqrt(1.25), 0.05);

    // the fundamental absent
    std::fill(fft.GetInput(), fft.GetInput() + n, 0.0);
    fft.ComputeAmplitudeSpectrum();
    EXPECT_FALSE(fft.AnalyseHarmonics(r, k));
    // the fundamental absent but its bin left with rounding noise: harmonics and DC only
    CRealFft small;
    ASSERT_TRUE(small.SetSize(1024));
    // The signal sits on bin 48, the third harmonic of 16. Rounding may leave bin 16 slightly
    // above zero, so a comparison with exact zero would not detect the missing fundamental.
    for (int i = 0; i < 1024; ++i) small.GetInput()[i] = 0.5 * std::sin(kTwoPi * 3 * 16 * i / 1024) + 0.2;
    small.ComputeAmplitudeSpectrum();
    EXPECT_FALSE(small.AnalyseHarmonics(r, 16));
    // The result is filled in even though the call returns false.
    EXPECT_LT(r.fundamental, 1e-12);
    // a harmonic number outside the block
    EXPECT_FALSE(fft.AnalyseHarmonics(r, n / 2));
    EXPECT_FALSE(fft.AnalyseHarmonics(r, -1));
    EXPECT_FALSE(fft.AnalyseHarmonics(r, 100000));
}

TEST(Spectrum, SizesAndMisuse)
{
    CRealFft fft;
    // Without a size, computing throws while the analysis merely returns false.
    EXPECT_THROW(fft.ComputeAmplitudeSpectrum(), CInvalidArgException);
    HarmonicResult r;
    EXPECT_FALSE(fft.AnalyseHarmonics(r, 1));
    EXPECT_FALSE(fft.SetSize(0));
    EXPECT_TRUE(fft.SetSize(6));
    EXPECT_TRUE(fft.SetSize(6));

    CSpectrumData a, b;
    const double v[] = {1, 2, 3};
    a.Assign(v, 3, 0.5);
    // Moving hands the values to b and leaves a with count 0 and a null pointer.
    a.MoveTo(b);
    EXPECT_EQ(a.m_count, 0);
    EXPECT_EQ(a.m_values, nullptr);
    EXPECT_EQ(b.m_count, 3);
    EXPECT_EQ(b.m_step, 0.5);
    EXPECT_EQ(b.m_values[2], 3);
}

TEST(Spectrum, RecordSerialisesInTheArchive)
{
    CMemFile file;
    {
        CSpectrumData empty;
        empty.m_step = 0.5;
        // The archive buffers what it writes; the end of this block flushes it, before the file's
        // length is read.
        CArchive ar(&file, CArchive::store);
        empty.Serialize(ar);
    }
    // version 1, the step 0.5 and the count 0, little-endian
    const BYTE expected[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0};
    // 4 bytes of version, 8 of step and 4 of count.
    ASSERT_EQ(file.GetLength(), 16u);
    std::vector<BYTE> bytes(16);
    file.SeekToBegin();
    file.Read(bytes.data(), 16);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);

    CMemFile file2;
    const double v[] = {1.5, -2, 3e9};
    {
        CSpectrumData d;
        d.Assign(v, 3, 12.5);
        CArchive ar(&file2, CArchive::store);
        d.Serialize(ar);
    }
    // The same 16 bytes of header, then 3 values of 8 bytes.
    EXPECT_EQ(file2.GetLength(), 16u + 24u);
    // Storing left the position at the end, so loading needs it set back.
    file2.SeekToBegin();
    CSpectrumData back;
    CArchive ar(&file2, CArchive::load);
    back.Serialize(ar);
    EXPECT_EQ(back.m_step, 12.5);
    ASSERT_EQ(back.m_count, 3);
    EXPECT_EQ(back.m_values[2], 3e9);
}
