#pragma once
// The skin manager: the current skin of all instrument faces, read from a resource of type 304
// chosen by the setting "Skin", and the drawing primitives the controls paint with. One manager
// per process, reached through GetSkinManager.
#include "instruments/viskin.h"

class CDC;

class CVISkinManager : public CVISkin
{
    DECLARE_SERIAL(CVISkinManager)

public:
    // The shared instrument settings.
    static constexpr const char16_t* kSettingsKey = u"Software\\VARONEX\\Common\\Virtual Instruments";

    CVISkinManager() = default;

    // Loads the skin of that name, or the one the setting "Skin" names (default "gray"). A name
    // the module has no skin of takes the module's first skin; without any skin the current
    // values stay. An archive failure is reported; what was read so far stays.
    void ApplySkin(const char16_t* name = nullptr);
    // The name the setting gives: the user's value, else the machine's, else "gray".
    static CString GetSkinSetting();
    // The name of the skin loaded last, empty when none was.
    const CString& GetSkinName() const { return m_skinName; }

    // The panel colour over the rectangle, through GDI (the instrument view's whole client area).
    virtual void DrawPanel(CDC* dc, RECT r);

    // The default size of a button with that symbol.
    static void GetButtonSize(int symbol, int* width, int* height);

private:
    CString m_skinName;
};

// Replaces the current manager by a new one with the chosen skin loaded.
void CreateSkinManager();
// The current manager; one with the defaults (no skin) when there is none.
CVISkinManager* GetSkinManager();
// Deletes the current manager.
void FreeSkinManager();
