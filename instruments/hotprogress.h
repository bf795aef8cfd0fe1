#pragma once
// A bar indicator in a rounded trough with a labelled scale beside it, horizontal or vertical,
// and the slider built on it: the same trough and scale with a thumb the user drags.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"

#include <array>

class CHotProgress : public CHotspot
{
public:
    // Four floats: x, y, width, height.
    struct Box
    {
        float x = 0, y = 0, w = 0, h = 0;
        float Right() const { return x + w; }
        float Bottom() const { return y + h; }
    };

    CHotProgress();

    // Held to the range; true when the position changed.
    BOOL SetPos(int position);
    int GetPos() const { return m_position; }
    // A blend of preset colours for the bar, owned by the caller and kept until replaced
    // (count 0: none).
    void SetBlend(int count, const float* positions, const DWORD* colours);

    // Trough and scale from the rectangle, the labels and the font.
    void ComputeLayout(GGraphics* graphics);
    const Box& GetTrough() const { return m_trough; }
    const Box& GetScale() const { return m_scale; }
    // Where the major ticks lie along the scale (x horizontally, y vertically), after a draw.
    const std::vector<float>& GetMajorTicks() const { return m_majorTicks; }
    // The filled part of the bar; zero width or height when none is drawn.
    Box GetBar() const;

    void Serialize(CArchive& ar) override;
    BOOL SetOrigin(int x, int y) override;
    BOOL Reset() override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    ProgressFields m_progress;
    float m_margin = 4.0f;

protected:
    // Trough and scale, laid out and drawn.
    void DrawTroughAndScale(GGraphics* g);

    int m_position = 0;
    int m_blendCount = 0;
    const float* m_blendPositions = nullptr;
    const DWORD* m_blendColours = nullptr;
    Box m_trough, m_scale;
    std::vector<float> m_majorTicks;
};

class CHotSlider : public CHotProgress
{
public:
    enum State { kNormal = 0, kDone = 1, kDragging = 2 };

    CHotSlider();

    // Held to the slider's range; true when the slider position changed.
    BOOL SetPos(int position);
    int GetPos() const { return m_slider.position; }
    int GetState() const { return m_state; }
    // Normal, hot, pressed and disabled: the trough colour with alphas 200, 230, 255 and 100.
    const std::array<DWORD, 4>& GetThumbColours() const { return m_thumbColours; }
    Box GetThumb() const;

    void Serialize(CArchive& ar) override;
    // Drags the thumb until the mouse buttons go up.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    // Back to the position of the layout.
    BOOL Reset() override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    SliderFields m_slider;
    int m_defaultPosition = 0;
    float m_halfSize = 6.0f;

private:
    void DeriveThumbColours();

    int m_state = kNormal;
    std::array<DWORD, 4> m_thumbColours{};
};
