#pragma once
// A number in a seven-segment face beside a spin button, optionally with a small picture at its
// left. The spin button sets the number; the parent hears of each new one through WM_COMMAND.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/controls.h"

#include <memory>

class CSpinListCtrl : public CWnd
{
    DECLARE_DYNCREATE(CSpinListCtrl)

public:
    static constexpr int MaxDigits = 32, MaxDecimals = 15, MaxFontHeight = 500;
    static constexpr UINT SpinId = 1;

    CSpinListCtrl();
    ~CSpinListCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Measures the face and places the text and the spin button; with resize the window takes
    // the size that fits and is drawn anew.
    void Layout(BOOL resize);
    void SetRange(double minimum, double maximum, int decimals, int digits);
    void SetSpinRange(int lower, int upper, int position);
    // A null table stands for {0 s: 1}, {1 s: 10}.
    void SetSpinAccel(int count, const UDACCEL* table);
    void SetValue(double value, int spinPosition);
    virtual void DrawValue(CDC* dc, double value);
    // Minimum, maximum, value; digits, decimals, character width, reserved, text top; the display
    // font; text and background colours. No version. Loading keeps digits, decimals, the font
    // height and the face within what the control draws and refuses numbers that are not finite.
    void Serialize(CArchive& ar) override;

    double GetValue() const { return m_value; }
    int GetTextLeft() const { return m_textLeft; }
    int GetTextRight() const { return m_textRight; }
    int GetTextTop() const { return m_textTop; }
    int GetCharWidth() const { return m_charWidth; }
    int GetLayoutHeight() const { return m_height; }
    int GetLayoutWidth() const { return m_width; }
    CSpinButtonCtrl* GetSpin() const { return m_spin.get(); }
    // The face the controls draw with: "Seg7" while its font file is added, else "Courier New".
    static const char16_t* DisplayFace();
    static int FontUsers();

    double m_minimum = 0, m_maximum = 100;
    int m_digits = 3, m_decimals = 0;
    DWORD m_reserved = 0;
    LOGFONT m_font{};
    COLORREF m_textColor = 0, m_background = 0xFFFFFF;
    UINT m_picture = 0;
    bool m_alwaysNotify = false;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Paint(CDC* dc);
    void OnSpin(UINT code, int position);

    double m_value = 0;
    int m_charWidth = 8, m_textRight = 0, m_textLeft = 1, m_textTop = 0;
    int m_width = 0, m_height = 0, m_pictureWidth = 0, m_pictureHeight = 0;
    std::unique_ptr<CSpinButtonCtrl> m_spin;
    CFont m_displayFont;
};
