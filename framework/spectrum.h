#pragma once
// Signal arithmetic: decimals of a step, characteristic values of one sampled period, a spectrum
// record and the amplitude spectrum through GSL's real FFT.
#include "platform/win32/types.h"

class CArchive;

#include <cstddef>

int CountDecimals(double value);

// kind: 1 mean, 2 rectified mean, 3 RMS, 4 maximum, 5 minimum, 6 sine and 7 cosine coefficient
// of the fundamental, 8 amplitude of the fundamental; any other 0.
double ComputeWaveformValue(const double* samples, int count, int kind);

// Values with their x step (the frequency resolution of a spectrum).
class CSpectrumData
{
public:
    CSpectrumData() = default;
    ~CSpectrumData() { Free(); }
    CSpectrumData(const CSpectrumData&) = delete;
    CSpectrumData& operator=(const CSpectrumData&) = delete;

    // Frees the values and allocates count new ones (not cleared).
    void SetSize(int count);
    void Assign(const double* values, int count, double step);
    // The target takes over step, count and values; this record is left empty.
    void MoveTo(CSpectrumData& target);
    void Free();
    // Version 1, step, count, then the values as one block of doubles.
    void Serialize(CArchive& ar);

    double m_step = 0;
    int m_count = 0;
    double* m_values = nullptr;
};

struct HarmonicResult
{
    double distortionToFundamental = 0;  // percent
    double distortionToTotal = 0;        // percent
    double dc = 0;
    double fundamental = 0;
    double unused = 0;
};

class CRealFft
{
public:
    CRealFft();
    ~CRealFft() { Free(); }
    CRealFft(const CRealFft&) = delete;
    CRealFft& operator=(const CRealFft&) = delete;

    // Allocates the buffers for n samples; false when GSL cannot transform that size.
    bool SetSize(int n);
    void Free();
    int GetSize() const { return m_n; }
    double* GetInput() { return m_input; }
    const double* GetMagnitudes() const { return m_magnitudes; }

    // magnitudes[k] = amplitude at bin k (the DC term as its level). Throws
    // CInvalidArgException before SetSize.
    void ComputeAmplitudeSpectrum();
    // A fundamental at most this fraction of the spectrum's largest bin counts as absent.
    static constexpr double kAbsentFundamental = 1e-9;
    // Distortion from the spectrum; false without input, with a fundamental bin outside the
    // spectrum (1 to n/2 - 1) or an absent fundamental.
    bool AnalyseHarmonics(HarmonicResult& result, int fundamentalBin) const;

private:
    int m_n = 0;
    double* m_input = nullptr;
    double* m_magnitudes = nullptr;
    double* m_work = nullptr;
    void* m_wavetable = nullptr;
    void* m_workspace = nullptr;
};
