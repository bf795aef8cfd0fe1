#pragma once
// A colour picker placed by dialog templates through the window class "ColorControl32": a colour
// field that opens the colour dialog and a drop-down button with a palette of 16 colours.
#include "platform/mfc/ui/dialog.h"

constexpr UINT CCM_SETCOLOR = WM_USER + 101, CCM_GETCOLOR = WM_USER + 102, CCM_SETCUSTOMCOLORS = WM_USER + 103;
// The high word of the WM_COMMAND a control sends when the user changed its value.
constexpr WORD CCN_CHANGED = 1;
constexpr UINT ID_COLOR_PALETTE_FIRST = 0x8000, ID_COLOR_PALETTE_LAST = 0x800F;

class CColorControl : public CWnd
{
public:
    CColorControl() = default;
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

    COLORREF GetColor() const { return m_color; }
    // The palette's colour of item i (0 to 15).
    static COLORREF PaletteColor(int i);
    // The one palette menu of the program, made by the first control.
    static HMENU PaletteMenu();
    // Themed drawing and hot tracking of the drop-down button.
    static bool s_visualStyles;

    bool IsHot() const { return m_hot; }
    RECT ButtonRect() const { return m_button; }
    RECT FieldRect() const { return m_field; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Layout();
    void Paint(HDC dc);
    void DrawField(HDC dc, bool pressed);
    void DrawButton(HDC dc, int state);  // 0 normal, 1 hot, 2 pressed
    void RepaintField(bool pressed);
    void RepaintButton(int state);
    void OnLButtonDown(POINT pt);
    void PressField();
    void OpenColorDialog();
    void ChangeColor(COLORREF c);
    void Notify();

    COLORREF m_color = RGB(255, 255, 255);
    COLORREF* m_custom = nullptr;
    RECT m_field{}, m_button{};
    bool m_hot = false, m_tracking = false;
    // what a repaint shows while the mouse holds a part down
    bool m_fieldPressed = false, m_buttonPressed = false;
};

// The object the window class attaches to its window; it deletes itself after the last message.
class CColorControlExported : public CColorControl
{
protected:
    void PostNcDestroy() override { delete this; }
};

// Registers "ColorControl32"; when the name is taken, true only when it is this module's class.
BOOL RegisterColorControlClass();
void DDX_ColorControl(CDataExchange* dx, int id, COLORREF& color);
