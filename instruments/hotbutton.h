#pragma once
// Push buttons: a button with a text and/or a symbol, a tool button with a picture from an image
// strip, and a pair of stacked arrow buttons. All three hold the mouse while pressed and can
// repeat their command at a rising rate while held.
#include "instruments/controlrecords.h"
#include "instruments/hotspot.h"

class CImageListRC;

// The rising repeat rate of a held button: the first step at once, then after the first delay,
// each following delay shorter by the decrement down to the minimum.
class CRepeatTimer
{
public:
    CRepeatTimer(WORD firstDelay, WORD minDelay, WORD decrement) : m_delay(firstDelay), m_min(minDelay), m_dec(decrement) {}
    // True when a step is due at now (milliseconds); the step is then taken.
    bool Due(DWORD now);

private:
    DWORD m_delay;
    DWORD m_min;
    DWORD m_dec;
    DWORD m_last = 0;
    bool m_started = false;
};

class CHotButton : public CHotspot
{
public:
    CHotButton();

    // Stores the symbol and takes the default size of buttons with it.
    void SetSymbol(int symbol);
    int GetSymbol() const { return m_button.symbol; }
    BOOL IsPressed() const { return m_pressed != 0; }

    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Serialize(CArchive& ar) override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    ButtonFields m_button;
    BYTE m_pressed = 0;
};

class CHotToolButton : public CHotButton
{
public:
    CHotToolButton();
    ~CHotToolButton() override;
    void Serialize(CArchive& ar) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    ToolButtonFields m_tool;

private:
    CImageListRC* m_images = nullptr;  // from the cache, held until the button goes
    WORD m_imagesId = 0;
};

class CHotUpDownButton : public CHotButton
{
public:
    CHotUpDownButton();

    // 1 while the upper arrow is the active part, 0 for the lower one.
    BYTE GetActivePart() const { return m_upper; }
    void SetHover(BOOL over, const POINT* point) override;
    BOOL OnMouseMove(int x, int y) override;
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    BYTE m_upper = 1;

private:
    bool IsUpperHalf(int y) const { return y < m_rect.top + (m_rect.bottom - m_rect.top) / 2; }
};
