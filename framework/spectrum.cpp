/*
 * Arithmetic on sampled signals, with two classes that own their buffers: a value record that can
 * be filled, handed over and archived, and a real FFT through GSL. The FFT needs its calls in
 * order: size it, fill the input, compute the amplitude spectrum, then analyse harmonics, which
 * reads only the magnitudes left by the last transform. A change of size drops input, magnitudes
 * and GSL tables together, so pointers fetched earlier are then dead.
 */
#include "framework/spectrum.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_real.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Shifts the fraction one decimal digit left per pass until at most 1e-6 remains, five passes at
// the most: 0.25 leaves 0.5, then 0, and gives 2.
int CountDecimals(double value)
{
    int n = 0;
    double f = value - std::trunc(value);
    while (f > 1e-6 && n < 5) {
        ++n;
        f *= 10;
        f -= std::trunc(f);
    }
    return n;
}

double ComputeWaveformValue(const double* x, int n, int kind)
{
    if (!x || n <= 0) return 0;
    const double twoPi = 6.283185307179586;
    double s = 0, c = 0;
    switch (kind) {
    case 1:
        for (int i = 0; i < n; ++i) s += x[i];
        return s / n;
    case 2:
        for (int i = 0; i < n; ++i) s += std::fabs(x[i]);
        return s / n;
    case 3:
        for (int i = 0; i < n; ++i) s += x[i] * x[i];
        return std::sqrt(s / n);
    case 4: return *std::max_element(x, x + n);
    case 5: return *std::min_element(x, x + n);
    case 6:
    case 7:
    case 8:
        // Correlates the samples with one sine and one cosine cycle, so the n samples must span
        // exactly one period. A pure sine of amplitude A sums to A * n / 2, which the factor 2 / n
        // turns back into A.
        for (int i = 0; i < n; ++i) {
            s += x[i] * std::sin(twoPi * i / n);
            c += x[i] * std::cos(twoPi * i / n);
        }
        if (kind == 6) return 2.0 / n * s;
        if (kind == 7) return 2.0 / n * c;
        return 2 * std::sqrt((s / n) * (s / n) + (c / n) * (c / n));
    default: return 0;
    }
}

void CSpectrumData::SetSize(int count)
{
    Free();
    if (count <= 0) return;
    m_values = new double[static_cast<size_t>(count)];
    m_count = count;
}

void CSpectrumData::Assign(const double* values, int count, double step)
{
    // Frees the old block before the copy, so values must not point into this record.
    SetSize(count);
    m_step = step;
    if (m_count) std::memcpy(m_values, values, sizeof(double) * static_cast<size_t>(m_count));
}

void CSpectrumData::MoveTo(CSpectrumData& target)
{
    // Without this test a move onto itself would free the values it is about to hand over.
    if (&target == this) return;
    target.Free();
    target.m_step = m_step;
    target.m_count = m_count;
    target.m_values = m_values;
    // Ownership has passed on; a pointer kept here would be deleted twice.
    m_values = nullptr;
    m_count = 0;
}

void CSpectrumData::Free()
{
    delete[] m_values;
    m_values = nullptr;
    m_count = 0;
}

void CSpectrumData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1) << m_step << static_cast<LONG>(m_count);
        for (int i = 0; i < m_count; ++i) ar << m_values[i];
    } else {
        DWORD version = 0;  // not checked
        LONG count = 0;
        double step = 0;
        // Read into locals, so a negative count throws while the record still holds its old
        // values.
        ar >> version >> step >> count;
        if (count < 0) AfxThrowArchiveException(CArchiveException::badIndex);
        ar.CheckCount(static_cast<ULONGLONG>(count), sizeof(double));  // before allocating
        SetSize(count);
        m_step = step;
        for (int i = 0; i < m_count; ++i) ar >> m_values[i];
    }
}

namespace {
void ignoreGslError(const char*, const char*, int, int) {}
}  // namespace

// The handler belongs to the whole process, so the first object built changes it for every other
// user of GSL too.
CRealFft::CRealFft()
{
    // GSL failures surface as null results, never as an abort
    gsl_set_error_handler(&ignoreGslError);
}

void CRealFft::Free()
{
    if (m_wavetable) gsl_fft_real_wavetable_free(static_cast<gsl_fft_real_wavetable*>(m_wavetable));
    if (m_workspace) gsl_fft_real_workspace_free(static_cast<gsl_fft_real_workspace*>(m_workspace));
    m_wavetable = m_workspace = nullptr;
    delete[] m_input;
    delete[] m_work;
    delete[] m_magnitudes;
    m_input = m_work = m_magnitudes = nullptr;
    m_n = 0;
}

bool CRealFft::SetSize(int n)
{
    // An unchanged size keeps the buffers and the input in them.
    if (n != m_n || !m_input) {
        Free();
        if (n <= 0) return false;
        m_n = n;
        m_input = new double[static_cast<size_t>(n)]();
        m_work = new double[static_cast<size_t>(n)];
        // At least one element, because the DC level is written to index 0 even for n = 1.
        m_magnitudes = new double[static_cast<size_t>(n / 2 > 0 ? n / 2 : 1)]();
        m_wavetable = gsl_fft_real_wavetable_alloc(static_cast<size_t>(n));
        m_workspace = gsl_fft_real_workspace_alloc(static_cast<size_t>(n));
    }
    return m_wavetable && m_workspace;
}

void CRealFft::ComputeAmplitudeSpectrum()
{
    if (!m_input || !m_wavetable || !m_workspace) throw CInvalidArgException();
    const size_t n = static_cast<size_t>(m_n);
    // GSL transforms in place; the copy keeps the caller's input intact.
    std::memcpy(m_work, m_input, sizeof(double) * n);
    gsl_fft_real_transform(m_work, 1, n, static_cast<gsl_fft_real_wavetable*>(m_wavetable),
                           static_cast<gsl_fft_real_workspace*>(m_workspace));
    const double scale = 2.0 / static_cast<double>(m_n);
    // DC sums to level * n rather than half of that, so the common scale 2 / n is halved here.
    m_magnitudes[0] = std::fabs(m_work[0] * scale) / 2;
    for (size_t k = 1; k < n / 2; ++k) {
        // GSL packs the result as DC, then real and imaginary pairs: bin 1 sits at 1 and 2, bin 2
        // at 3 and 4.
        double re = m_work[2 * k - 1] * scale, im = m_work[2 * k] * scale;
        m_magnitudes[k] = std::sqrt(re * re + im * im);
    }
}

bool CRealFft::AnalyseHarmonics(HarmonicResult& r, int k) const
{
    r = HarmonicResult();
    if (!m_input) return false;
    const int half = m_n / 2;
    if (k < 1 || k >= half) return false;  // no such bin in this block
    double f = m_magnitudes[k];
    double h2 = 0;
    // Every bin above the fundamental counts as distortion, not just its multiples. With f = 4 and
    // h = 3 the ratio is 60 % of the total (3 / 5) and 75 % of the fundamental.
    for (int i = k + 1; i < half; ++i) h2 += m_magnitudes[i] * m_magnitudes[i];
    double h = std::sqrt(h2);
    double t = std::sqrt(h2 + f * f);
    r.distortionToTotal = t != 0 ? h / t * 100 : t;
    r.dc = m_magnitudes[0];
    r.fundamental = f;
    // a fundamental at the level of rounding noise is absent, not a divisor
    double largest = 0;
    for (int i = 0; i < half; ++i) largest = std::max(largest, m_magnitudes[i]);
    if (f <= kAbsentFundamental * largest || f == 0) {
        // With nothing to divide by, the field carries the plain amplitude instead of a
        // percentage; the other fields are already filled.
        r.distortionToFundamental = h;
        return false;
    }
    r.distortionToFundamental = h / f * 100;
    return true;
}
