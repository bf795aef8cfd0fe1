#pragma once
// The host of a toolset's plug-ins: loads them from the toolset's configuration element, merges
// their menus, routes commands, links, properties, idle time, message pre-translation, help,
// instruments and workspace data to them, and releases them at the next toolset change.
#include "shell/praxiumplugin.h"

#include "framework/xmldocument.h"

#include <map>
#include <vector>

// What the host needs of the main frame. The frame implements it; the tests fake it.
class IPlugInFrame
{
public:
    virtual ~IPlugInFrame() = default;

    virtual HWND GetMainWindowHandle() = 0;

    // The current card object; the instrument calls are made only while one exists.
    virtual bool HasCardObject() = 0;
    // Shows the card's instrument with the id at the default position; its success.
    virtual bool ShowCardInstrument(UINT id) = 0;
    virtual int GetCardInstrumentCount() = 0;
    virtual bool AnyCardInstrumentVisible() = 0;
    virtual void ShowCardInstruments(bool show) = 0;
    virtual void ToggleCardInstrument(int index) = 0;
    // True when the current toolset has hardware (its help entry then opens the instruments help).
    virtual bool IsCardToolset() = 0;

    // Opens a help file at its default topic.
    virtual void ShowHelpFile(const CString& file) = 0;
};

// One loaded plug-in. Copying adds a reference, replacing or destroying releases one.
struct CPraxiumPlugIn
{
    CComPtr<IPraxiumPlugIn> m_pPlugIn;
    bool m_bSubMenu = true;
    int m_nMenu = 0;
};

// Command ranges the frame routes to the host.
inline constexpr UINT kFirstPlugInCommand = 11000;
inline constexpr UINT kLastPlugInCommand = 11499;
inline constexpr UINT kFirstInstrumentMenuCommand = 10900;
inline constexpr UINT kLastInstrumentMenuCommand = 10999;
inline constexpr UINT kFirstPlugInHelpCommand = 0x7000;
inline constexpr UINT kLastPlugInHelpCommand = 0x700A;
// The item of a view's instruments menu in front of which plug-in menus are set apart.
inline constexpr UINT kInstrumentsPlaceholder = 59647;

class CPlugInHost
{
public:
    explicit CPlugInHost(IPlugInFrame& frame) : m_frame(frame) {}
    // Releases what is left, without Terminate (that is UnloadPlugIns' part).
    ~CPlugInHost() = default;
    CPlugInHost(const CPlugInHost&) = delete;
    CPlugInHost& operator=(const CPlugInHost&) = delete;

    // The children "PlugIn" of the toolset element, in document order: created by the class id
    // of their text; a text that is no class id, a failed creation or a false Initialize skip
    // the plug-in without a message. Returns the number of plug-ins loaded.
    int LoadPlugIns(const XmlNode& toolset);
    // Terminate on every plug-in in order, then every plug-in is released.
    void UnloadPlugIns();

    int GetPlugInCount() const { return static_cast<int>(m_plugIns.size()); }
    const CPraxiumPlugIn& GetPlugInRecord(int index) const { return m_plugIns.at(static_cast<size_t>(index)); }

    // ---- menus ----
    // Renumbers the plug-ins' menus from 11000 and places them (see the .cpp); the command map
    // is refilled. Returns the instruments menu for the menu bar: the view's own (may be null),
    // the one plug-in's menu, or a new menu with every plug-in's; without plug-ins the view's.
    HMENU BuildPlugInMenus(HMENU viewInstrumentsMenu);
    // Inserts the instruments menu into the menu bar in front of its last popup, titled
    // "&Instruments".
    static void InsertInstrumentsMenu(HMENU menuBar, HMENU instrumentsMenu);
    // The help entries from 0x7000 in the menu that holds that item.
    void SetUpHelpEntries(HMENU menu);

    // The command map: (plug-in index << 16) | the id in the plug-in's own menu; absent: none.
    bool LookUpCommand(UINT id, int& plugIn, UINT& ownId) const;

    // ---- routing ----
    void RunPlugInCommand(UINT id);
    // The command-UI object carries the plug-in's own id during the call (enabled or not).
    void UpdatePlugInCommand(CCmdUI* cmdUI);
    // The text after "vx-vi:"; true when someone took it.
    bool OpenPlugInLink(const CString& link);
    // The first plug-in of the name (exact), when it is enabled; value is emptied first.
    bool GetPlugInProperty(const CString& name, int id, CString& value);
    bool SetPlugInProperty(const CString& name, int id, const CString& value);
    // The course page's script methods: an empty name fails with E_FAIL while plug-ins are
    // loaded; otherwise S_OK with the text (empty when nobody answered) or the result.
    HRESULT ScriptGetProperty(const CString& name, SHORT id, CString& value);
    HRESULT ScriptSetProperty(const CString& name, SHORT id, const CString& value, bool& result);
    // A page's hardware command while no card object exists: SetProperty(kind, text) on the
    // enabled plug-ins in order until one takes it.
    bool PlugInsInterfaceCommand(int kind, const CString& text);
    // Idle call of every plug-in; FALSE.
    BOOL PlugInsOnIdle();
    // The first plug-in that takes the message ends the pre-translation.
    bool PlugInsPreTranslateMessage(MSG* msg);
    // Entry 0x7000 + i opens plug-in i's help file; false when there is no such plug-in.
    bool OpenPlugInHelp(UINT id);

    // ---- instruments (card first, then the plug-ins) ----
    bool AnyInstrumentVisible();
    // Command 8061: shows every instrument when none is visible, else hides them all.
    void ToggleAllInstruments();
    // Instrument menu command 10900 + k.
    void ToggleInstrumentAt(UINT id);
    // The plug-ins' entries of the instrument menu, after the card's.
    void AppendInstrumentMenus(CMenu* menu, UINT* nextId);

    // ---- workspace ----
    // The plug-in section of a workspace document.
    void SerializePlugIns(CArchive& ar);

private:
    // the plug-ins as they stand, kept alive through calls that may change the list
    std::vector<CPraxiumPlugIn> Snapshot() const { return m_plugIns; }
    HMENU CopyRenumbered(HMENU source, int plugIn, UINT& nextId);
    void PlaceMenu(HMENU target, int plugIn, HMENU menu);

    IPlugInFrame& m_frame;
    std::vector<CPraxiumPlugIn> m_plugIns;
    std::map<UINT, DWORD> m_commandMap;
};
