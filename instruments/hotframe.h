#pragma once
// A border or panel around a region of a face, and the place where instruments put child
// windows; the text box derives from it.
#include "instruments/controlrecords.h"
#include "instruments/hotspot.h"

class CHotFrame : public CHotspot
{
public:
    CHotFrame();

    // The rectangle shrunk by the border width + 1 on each side.
    void GetInnerRect(RECT* r) const;

    void Serialize(CArchive& ar) override;
    BOOL SetOrigin(int x, int y) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    FrameFields m_frame;
};

// A framed text box with a background colour, an alignment and line breaks written as "\n".
class CHotText : public CHotFrame
{
public:
    CHotText();

    // The text to draw: each backslash followed by "n" becomes a line feed.
    CString GetDisplayText() const;

    void Serialize(CArchive& ar) override;
    BOOL SetOrigin(int x, int y) override;
    BOOL HitTest(int x, int y) override { return CHotspot::HitTest(x, y); }
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    TextFields m_text;
};
