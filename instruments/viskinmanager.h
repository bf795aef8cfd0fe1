#pragma once
// The skin manager: the current skin of all instrument faces, read from a resource of type 304
// chosen by the setting "Skin", and the drawing primitives the controls paint with. One manager
// per process, reached through GetSkinManager.
#include "instruments/viskin.h"

class CDC;
namespace Gdiplusplus {
class GGraphics;
}
using Gdiplusplus::GGraphics;

class CVISkinManager : public CVISkin
{
    DECLARE_SERIAL(CVISkinManager)

public:
    // The shared instrument settings.
    static constexpr const char16_t* kSettingsKey = u"Software\\VARONEX\\Common\\Virtual Instruments";

    CVISkinManager() = default;
    ~CVISkinManager() override;

    // Loads the skin of that name, or the one the setting "Skin" names (default "gray"). A name
    // the module has no skin of takes the module's first skin; without any skin the current
    // values stay. An archive failure is reported; what was read so far stays.
    void ApplySkin(const char16_t* name = nullptr);
    // The name the setting gives: the user's value, else the machine's, else "gray".
    static CString GetSkinSetting();
    // The name of the skin loaded last, empty when none was.
    const CString& GetSkinName() const { return m_skinName; }

    // -- the drawing primitives; rectangles in layout units, the graphics carries the zoom ------
    // The skin's smoothing, compositing and text-rendering settings.
    virtual void PrepareGraphics(GGraphics* g);
    virtual BOOL SetDefaultFonts();
    // The panel colour over the rectangle through GDI+.
    virtual void FillPanel(GGraphics* g, const RECT* r);
    // The panel colour over the rectangle, through GDI (the instrument view's whole client area).
    virtual void DrawPanel(CDC* dc, RECT r);
    // A text at (x, y) in the style's font and colour (the default text colour for -1); without
    // a style in the device context's font.
    virtual void DrawLabelText(GGraphics* g, int x, int y, const CString* text, const CHotLabelInfo* style);
    // The lamp style of the index (the default style where the skin has none of it) in the
    // rectangle shrunk by 1.
    virtual void DrawStatusLamp(GGraphics* g, RECT r, int style, BYTE state);
    virtual void DrawButtonFace(GGraphics* g, RECT r, BOOL hover, BOOL pressed);
    virtual void DrawRadio(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL checked);
    virtual void DrawCheckBox(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL checked);
    virtual void DrawButtonSymbol(GGraphics* g, RECT r, int symbol, BOOL hover, BOOL pressed);
    virtual void DrawButton(GGraphics* g, RECT r, const CString* text, int symbol, BOOL hover, BOOL pressed);
    virtual void DrawMenuButton(GGraphics* g, RECT r, const CString* text, BOOL hover, BOOL pressed);
    virtual void DrawPowerButton(GGraphics* g, RECT r, const PowerIndicatorRecord* indicator, BOOL hover, BOOL pressed, BOOL on);
    virtual void DrawPowerButtonRound(GGraphics* g, RECT r, const PowerIndicatorRecord* indicator, BOOL hover, BOOL pressed,
                                      BOOL on, BOOL notAlternate);
    virtual void DrawUpDown(GGraphics* g, RECT r, BOOL hover, BOOL pressed, BOOL upperActive);

    // The default size of a button with that symbol.
    static void GetButtonSize(int symbol, int* width, int* height);

private:
    // A triangle of w by h centred in the rectangle, pointing up, down, left or right, moved dy
    // down.
    enum Direction { kUp, kDown, kLeft, kRight };
    void DrawTriangle(GGraphics* g, const RECT& r, Direction d, int w, int h, int dy = 0);

    CString m_skinName;
    bool m_symbolsAcquired = false;
};

// Replaces the current manager by a new one with the chosen skin loaded.
void CreateSkinManager();
// The current manager; one with the defaults (no skin) when there is none.
CVISkinManager* GetSkinManager();
// Deletes the current manager.
void FreeSkinManager();
