#pragma once
// Two-state controls: the check box, the radio button (the view keeps one of a run on) and the
// hyperlink, a line of white text that acts like a button.
#include "instruments/hotlabelinfo.h"
#include "instruments/interactiverecords.h"
#include "instruments/hotspot.h"

class CHotToggle : public CHotspot
{
public:
    CHotToggle();

    BOOL IsOn() const { return m_toggle.state != 0; }
    void SetOn(BOOL on) { m_toggle.state = on ? 1 : 0; }
    BOOL IsPressed() const { return m_pressed != 0; }

    // A click that ends on the control turns it over and sends the command, either way.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Serialize(CArchive& ar) override;

    ToggleFields m_toggle;
    BYTE m_pressed = 0;

protected:
    // Holds the press; true when it ended on the control.
    BOOL TrackToggle(CDC* dc, CWnd* view);
};

class CHotCheck : public CHotToggle
{
public:
    CHotCheck();
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
};

class CHotRadio : public CHotToggle
{
public:
    CHotRadio();
    // A radio button that is on only repaints; one that is off turns on and posts its command.
    BOOL OnLButtonDown(CDC* dc, CWnd* view) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;
};

class CHotHyperlink : public CHotToggle
{
public:
    CHotHyperlink();

    void Serialize(CArchive& ar) override;
    // The text's extent in the link's font; only placing the link calls it, loading keeps the
    // record's rectangle.
    void RecalcRect() override;
    BOOL SetOrigin(int x, int y) override;
    void SetHotCursor(HCURSOR cursor) override;
    void Draw(GGraphics* graphics, CVISkinManager* skin) override;

    HyperlinkFields m_link;
};
