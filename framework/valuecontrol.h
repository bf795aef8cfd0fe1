#pragma once
// A small value field: a caption, a number and a pair of arrows below that step the number down
// or up; a held arrow repeats. The parent hears of every change through WM_COMMAND.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/wnd.h"

// Style bits of the field (the low bits of its window style).
constexpr DWORD VCS_CAPTIONONLY = 0x1, VCS_NOARROWS = 0x2, VCS_THREEROWS = 0x4, VCS_HIDEVALUE = 0x8;

class CValueControl : public CWnd
{
    DECLARE_DYNCREATE(CValueControl)

public:
    static constexpr UINT RepeatTimer = 1;
    static constexpr WORD FirstRepeatMs = 500, RepeatMs = 100;
    static constexpr int MaxDecimals = 15, MaxBorderWidth = 16;

    CValueControl() = default;

    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(double minimum, double maximum, double step, int decimals);
    // The window height the style needs, frame included.
    int GetHeight() const;
    // Shows the value (only stored with the caption-only or hidden-value style, or while the
    // window is hidden); a value equal to the shown one draws nothing.
    void DrawValue(CDC* dc, double value);
    void DrawValue(double value);  // on a client device context
    // Style, border, caption colour, value, maximum, minimum, step, decimals, reserved; no version.
    // Loading refuses a value, range or step that is not a finite number.
    void Serialize(CArchive& ar) override;

    double GetValue() const { return m_value; }
    bool IsTracking() const { return m_tracking; }
    bool IsTimerRunning() const { return m_timerRunning; }
    WORD GetRepeatInterval() const { return m_repeatInterval; }
    RECT GetArrowRect(bool increasing) const;
    // The shared row height: the height of "Äg" in the shared font + 2 (0 before the first Create).
    static int GetRowHeight();
    static HFONT GetSharedFont();

    DWORD m_controlStyle = 0;
    int m_borderWidth = 2;
    COLORREF m_captionColor = 0;
    double m_value = 0, m_maximum = 0, m_minimum = 0, m_step = 0;
    int m_decimals = 0;
    DWORD m_reserved = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Paint(CDC* dc);
    void DrawValueText(CDC* dc);
    void DrawArrow(CDC* dc, const RECT& rc, bool increasing, bool pressed);
    void OnButtonDown(POINT pt);
    void OnMouseMove(POINT pt);
    void OnButtonUp();
    void OnTimer();
    void StopTracking();
    void Step();
    CRect ValueRow() const;

    bool m_tracking = false;
    bool m_timerRunning = false;
    WORD m_repeatInterval = FirstRepeatMs;
    WORD m_heldArrow = 0;  // 0 the increasing (right) arrow, 1 the decreasing (left) one
    RECT m_arrowRect{};
};
