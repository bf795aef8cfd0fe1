#pragma once
// The values of one skin and its resource form (type 304). The skin manager draws with them;
// the build-time compiler writes them.
#include "instruments/hotlabelinfo.h"
#include "instruments/hotstatusinfo.h"
#include "instruments/vidata.h"

// The power button's indicators: a rectangular one with an off and an on state, and a round one
// with off, on and a third state. 34 values in the order of the members.
struct PowerIndicatorRecord
{
    LONG rectWidth = 12;
    LONG rectHeight = 18;
    IndicatorLook rectOff{1, 0xFF800000, 0xFFFF0000, 0xFF000000, 3, 3};
    IndicatorLook rectOn{1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7};
    LONG roundWidth = 16;
    LONG roundHeight = 16;
    IndicatorLook roundOff{1, 0xFF008000, 0xFF008080, 0xFF000000, 3, 3};
    IndicatorLook roundOn{1, 0xFF008000, 0xFFFFFBF0, 0xFF00FF00, 5, 4};
    IndicatorLook roundAlternate{1, 0xFF8B0000, 0xFFFFFBF0, 0xFFFF0000, 5, 7};

    void Serialize(CArchive& ar);
    friend bool operator==(const PowerIndicatorRecord&, const PowerIndicatorRecord&) = default;
};

class CVISkin : public CObject
{
    DECLARE_SERIAL(CVISkin)

public:
    // The ten button colours, in record order.
    enum ButtonColour {
        kInnerBorder,
        kInnerHighlight,
        kOuterBorder,
        kInnerBorderPressed,
        kGradientStart,
        kGradientStartPressed,
        kGradientEnd,
        kGradientEndPressed,
        kHoverGlow,
        kButtonText,
        kButtonColourCount
    };

    // The values before a skin is loaded.
    CVISkin();
    ~CVISkin() override;
    CVISkin(const CVISkin&) = delete;
    CVISkin& operator=(const CVISkin&) = delete;

    // Loading skips the version, releases the styles and reads the fields in record order; an
    // archive failure leaves what was read so far. Storing writes version 1.
    void Serialize(CArchive& ar) override;

    // Releases the lamp and label styles.
    virtual void FreeStyles();

    // The lamp style of an index; an index outside the skin's styles raises the framework's
    // invalid-argument exception.
    CHotStatusInfo* GetStatusStyle(int index) const;
    // The same without the exception: null for an index the skin does not have.
    CHotStatusInfo* FindStatusStyle(int index) const;
    // The skin's first lamp style, or a built-in style when the skin has none.
    CHotStatusInfo* GetDefaultStatusStyle() const;
    INT_PTR GetStatusStyleCount() const { return m_lampStyles.GetSize(); }
    // Takes ownership; the first style added becomes the default style.
    void AddStatusStyle(CHotStatusInfo* style);

    // The text font as the manager starts with it.
    static FontRecord DefaultTextFont();
    void SetDefaultTextFont() { m_textFont = DefaultTextFont(); }

    bool m_hoverHighlight = false;  // not part of the resource
    bool m_gdiText = false;
    DWORD m_smoothingMode = 0;
    DWORD m_compositingQuality = 0;
    DWORD m_textRenderingHint = 0;
    COLORREF m_panelColour = 0xFF000000;
    DWORD m_defaultTextColour = 0xFF000000;  // ARGB
    FontRecord m_textFont;
    DWORD m_buttonColours[kButtonColourCount];
    LONG m_cornerRadius = 0;
    LONG m_gradientAngle = 0;
    LONG m_radioDiameter = 0;
    IndicatorLook m_radioChecked;
    IndicatorLook m_radioUnchecked;
    LONG m_checkSize = 0;
    IndicatorLook m_checkChecked;
    IndicatorLook m_checkUnchecked;
    PowerIndicatorRecord m_power;
    DWORD m_arrowOutline = 0xFF000000;
    DWORD m_arrowFill = 0xFF000000;
    CTypedPtrArray<CObArray, CHotStatusInfo*> m_lampStyles;  // owned
    CTypedPtrArray<CObArray, CHotLabelInfo*> m_labelStyles;  // owned; no skin fills it
    COLORREF m_dotGrid = 0xFF000000;
    COLORREF m_dotLit = 0xFF000000;
    COLORREF m_dotUnlit = 0xFF000000;

private:
    CHotStatusInfo* m_defaultStyle = nullptr;  // the first lamp style, not owned separately
    CHotStatusInfo m_builtinStyle;             // stands in when the skin has no lamp styles
};
