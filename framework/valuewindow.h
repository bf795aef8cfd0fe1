#pragma once
// Panels of the value views: a caption row over an area a derived class draws, and a panel that
// shows one number in digits that grow with it, with a tooltip and the value text to drag out.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/propsheet.h"
#include "platform/mfc/ui/wnd.h"

class CCaptionWindow : public CWnd
{
    DECLARE_DYNAMIC(CCaptionWindow)

public:
    static constexpr int MaxFontHeight = 2000, MaxLayoutExtent = 10000;

    CCaptionWindow();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    virtual void OnDoubleClick() = 0;
    virtual void DrawContent(CDC* dc) = 0;
    // Measures the caption font: the margin and the caption row's height (0 without a caption).
    virtual void UpdateLayout(CDC* dc);
    // Version 1, margin, caption height, caption font, its colours, caption, user value. Loading
    // keeps the font height and the layout within what a panel draws.
    void Serialize(CArchive& ar) override;

    void SetCaption(const CString& caption);
    const CString& GetCaption() const { return m_caption; }
    int GetCaptionHeight() const { return m_captionHeight; }
    int GetMargin() const { return m_margin; }
    bool IsLayoutDirty() const { return m_layoutDirty; }

    LOGFONT m_captionFont{};
    COLORREF m_captionTextColor = 0;
    COLORREF m_captionBackground = 0xFFFFFF;
    UINT m_contextMenu = 0;
    int m_userValue = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Paint(CDC* dc);

    int m_margin = 0;
    int m_captionHeight = 0;
    CString m_caption;
    bool m_layoutDirty = true;
};

class CValueWindow : public CCaptionWindow
{
    DECLARE_SERIAL(CValueWindow)

public:
    static constexpr int MaxDecimals = 15, MaxShownLength = 20;

    CValueWindow();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void OnDoubleClick() override {}
    void DrawContent(CDC* dc) override;
    void UpdateLayout(CDC* dc) override;
    // The text dragged out of the panel; empty here, so a plain panel drags nothing.
    virtual void GetValueText(CString& text) const { text.Empty(); }
    // Nothing for the shown value or before the window exists; else stores it and, while the
    // window is visible, draws at once.
    void SetValue(double value);
    double GetValue() const { return m_value; }
    // The shown text: "%lg" above 1e10, else the decimals; empty when longer than 20 characters.
    CString FormatValue() const;
    void SetToolTip(const CString& text);
    const CString& GetToolTip() const { return m_toolTip; }
    CToolTipCtrl& GetToolTipCtrl() { return m_tip; }
    // The panel's record, then version 1, value, decimals, value font height, automatic height,
    // alignment and the value colours. Loading refuses a value that is not a finite number.
    void Serialize(CArchive& ar) override;

    int m_valueFontHeight;
    int m_decimals = 0;
    BOOL m_autoHeight = TRUE;
    int m_alignment = 2;  // 0 left, 1 centred, 2 right
    COLORREF m_valueBackground;
    COLORREF m_valueTextColor;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    double m_value = 0;
    CString m_toolTip;
    CToolTipCtrl m_tip;
    CFont m_valueFont;
    int m_valueFontMadeFor = 0;
};
