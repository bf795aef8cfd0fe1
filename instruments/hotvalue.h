#pragma once
// A titled numeric panel: an optional title band and below it the number with a fixed count of
// decimals, whose font can grow to fill the panel, in a sunken double edge. It only displays.
#include "instruments/displayrecords.h"
#include "instruments/hotspot.h"

class CHotValue : public CHotspot
{
public:
    CHotValue();

    // "%lg" above 1e10, else "%.*lf" with the decimals (at most 20).
    CString FormatValue() const;
    // Title height and value font height from the title and the control's height.
    void Layout(GGraphics* graphics);
    bool IsLayoutNeeded() const { return m_layoutNeeded; }

    void OnLoaded() override { m_layoutNeeded = true; }
    BOOL SetOrigin(int x, int y) override;
    // Always reports a change.
    BOOL Reset() override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
    void Serialize(CArchive& ar) override;

    ValueFields m_value;
    CString m_valueText;  // the number last drawn

private:
    bool m_layoutNeeded = true;
};
