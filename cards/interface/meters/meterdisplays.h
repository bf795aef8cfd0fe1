#pragma once
// The two displays of the interface unit's meters: the analogue gauge (a needle over a dial
// picture and one of eleven scale pictures) and the digit display, which fills its texts from the
// program-wide meter results in volts, amperes, decibels or volt-amperes.
#include "hardware/vermeter.h"
#include "instruments/hotvaluedisplay.h"

#include <functional>
#include <numbers>

class CImageListRC;

namespace meters {

constexpr WORD kDialBitmap = 5270;
constexpr WORD kScaleBitmap = 5271;
constexpr int kScaleImages = 11;
constexpr int kPercentScale = -2;
constexpr int kQuantityRms = CVerMeter::valRms;

constexpr double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The range's scale maximum and the factor the needle multiplies the value by.
struct GaugeScale {
    double maximum, factor;
};
GaugeScale GaugeScaleOf(int rangeIndex);

// The three texts of a digit display.
struct DisplayTexts {
    CString value, unit, range;
};
// Volts in range r.
DisplayTexts VoltTexts(double v, int r);
// A value against a full scale with an SI prefix: amperes (v / S against R / S) and volt-amperes.
DisplayTexts ScaledTexts(double value, double fullScale, const char16_t* unit);
// Decibels of 0.775 V; "  0L" at 0 V and from twice the range on.
DisplayTexts DecibelTexts(double v, int r);

// The meters' beep at a range end; tests listen to it.
void Beep();
void SetBeepHook(std::function<void()> hook);

}  // namespace meters

// The needle gauge. Angles count clockwise on the screen from straight down.
class CHotGauge : public CHotspot
{
public:
    CHotGauge();
    ~CHotGauge() override;

    // Scale index 0..8 takes the range's maximum and factor; kPercentScale only selects the
    // percent picture.
    void SetScale(int index);
    int GetScale() const { return m_scaleIndex; }
    // The needle's triangle (tip, then the two base points) for the value.
    void GetNeedle(double value, POINT points[3]) const;
    // Stores the value and draws the gauge at once through a back buffer.
    void DrawValue(CDC* dc, double value);
    double GetValue() const { return m_value; }
    // The value for the clipboard.
    CString FormatClipboardText(int rangeIndex) const;

    // The shown channel's result for the gauge's quantity, at once.
    void Paint(CDC* dc, BOOL flag) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    BOOL SetOrigin(int x, int y) override;
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Serialize(CArchive& ar) override;

    double m_minimum = 0;
    double m_maximum = 50;
    double m_factor = 1;
    LONG m_radius = 0;
    LONG m_margin = 5;
    double m_start = meters::Radians(120);
    double m_end = meters::Radians(270);
    LONG m_length = 120;
    LONG m_halfWidth = 5;
    COLORREF m_colour = 0;

    double m_value = 0;
    bool m_channelA = true;
    int m_quantity = meters::kQuantityRms;
    // the moving-iron meter: the needle follows 4 r^2
    bool m_squareLaw = false;
    // the range the clipboard text follows; the instrument keeps it
    const CMeasureBase* m_ranges = nullptr;

private:
    void DrawOn(CDC* dc);
    void AcquireImages();
    int m_scaleIndex = 0;
    CImageListRC* m_dial = nullptr;
    CImageListRC* m_scales = nullptr;
};

// The digit display of the meters.
class CHotVerValueDisplay : public CHotValueDisplayBase
{
public:
    enum Mode : int { modeVolts = 0, modeAmperes = 1, modeDecibels = 2, modeVoltAmperes = 3 };

    CHotVerValueDisplay() = default;
    // The texts of the current results; the record is copied under the meter's lock.
    meters::DisplayTexts ComputeTexts() const;
    void PrepareTexts() override;

    int m_mode = modeVolts;
    int m_quantity = meters::kQuantityRms;
    bool m_channelA = true;
    // the ranges of the two inputs (the meter sub-device)
    const CMeasureBase* m_ranges = nullptr;
};
