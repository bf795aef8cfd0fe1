#pragma once
// A pen editor placed by dialog templates through the window class "KTLINESTYLE": a colour
// control, a width box with arrows and a preview of the pen on the chart's background.
#include "framework/colorcontrol.h"

constexpr UINT LSM_SETPEN = WM_USER + 101, LSM_GETPEN = WM_USER + 102, LSM_SETBACKGROUND = WM_USER + 103;
// Window style bit: the preview is a straight line rather than a zigzag.
constexpr DWORD LSS_LINE = 0x1;
constexpr int IDC_LINESTYLE_COLOR = 100, IDC_LINESTYLE_WIDTH = 101, IDC_LINESTYLE_SPIN = 102;

class CLineStyleCtrl : public CWnd
{
public:
    CLineStyleCtrl() = default;
    const LOGPEN& GetPen() const { return m_pen; }
    COLORREF GetBackground() const { return m_background; }
    RECT PreviewRect() const { return m_preview; }
    HWND GroupBox() const { return m_group; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int Create(LPCREATESTRUCT cs);
    void Paint(HDC dc);
    void PaintGroupFrame(HDC dc);
    void RepaintPreview();
    void Notify();
    // The arrows' range takes in the pen's width, so a wider pen shows its own width.
    void ShowWidth();
    // Digits typed into the width box count when the pen is read.
    void TakeTypedWidth();

    COLORREF m_background = RGB(255, 255, 255);
    LOGPEN m_pen{};
    RECT m_preview{};
    HWND m_color = nullptr, m_width = nullptr, m_spin = nullptr, m_lastFocus = nullptr, m_group = nullptr;
};

class CLineStyleCtrlExported : public CLineStyleCtrl
{
protected:
    void PostNcDestroy() override { delete this; }
};

// Registers "KTLINESTYLE" and "ColorControl32"; when "KTLINESTYLE" is taken, true only when it is
// this module's class.
BOOL RegisterControlClasses();
void DDX_LineStyle(CDataExchange* dx, int id, LOGPEN& pen, COLORREF background);
