#pragma once
// The interface of a toolset's plug-in: the one header a plug-in is built against.
//
// A plug-in is an object of an in-process server (a shared library registered in the class
// registry, see platform/com), created by class id with all class contexts and asked for
// IID_IPraxiumPlugIn. The order of the operations is a binary contract: the three counting
// methods first, then the operations below as ordinary virtual member calls, text passed as
// CString pointers. The program lends the plug-in its own copies of the classes named here; the
// plug-in is built with the same compiler and takes them from the program, which exports its
// symbols.
#include "platform/com/com.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgmap.h"
#include "platform/mfc/ui/user.h"

// The ids are constants of each library that includes this header (not shared symbols, which
// would keep a plug-in library loaded for good).
// {FEF7F654-DB3D-4762-AB60-47A7BA1411C9}
constexpr IID IID_IPraxiumPlugIn{0xFEF7F654, 0xDB3D, 0x4762, {0xAB, 0x60, 0x47, 0xA7, 0xBA, 0x14, 0x11, 0xC9}};

// The component category plug-ins register under (the program does not enumerate it), with
// locale 0 and this description.
// {C28D46AB-9EB1-4FF9-A843-DA5F88637851}
constexpr CATID CATID_PraxiumPlugIns{0xC28D46AB, 0x9EB1, 0x4FF9, {0xA8, 0x43, 0xDA, 0x5F, 0x88, 0x63, 0x78, 0x51}};
constexpr char16_t kPraxiumPlugInsDescription[] = u"VARONEX Praxium Plug-ins";

// The program's command ids handed to a plug-in's OnCmdMsg: instrument n of a course-page link
// is 10000 + n.
constexpr UINT kPlugInInstrumentBase = 10000;

struct IPraxiumPlugIn : IUnknown
{
    // Once after creation; false drops the plug-in.
    virtual bool Initialize() = 0;
    // Asked before commands, links and property access.
    virtual bool IsEnabled() = 0;
    // Before the plug-in is released.
    virtual void Terminate() = 0;
    // Once after the plug-in joined the toolset; flag is always 1.
    virtual void SetMainWindow(HWND mainWindow, BOOL flag) = 0;
    // The name links, properties and workspaces know the plug-in by.
    virtual void GetName(CString* name) = 0;
    // Two slots the program never calls.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    // The help file of the plug-in's help entry (opened at its default topic when not empty).
    virtual void GetHelpFile(CString* file) = 0;
    // The title of its menu and of its help entry.
    virtual void GetMenuTitle(CString* title) = 0;
    // Its own menu for the toolset's menu number, or null. The plug-in keeps the menu: the
    // program works on a copy with ids of its own.
    virtual HMENU GetMenu(int menu) = 0;
    // code 0: the command id (of its own menu, or 10000 + n for a link); code -1: the update of
    // that command, with the command-UI object in extra. info is always null.
    virtual bool OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) = 0;
    // Its part of a workspace document.
    virtual void Serialize(CArchive& ar) = 0;
    virtual int GetInstrumentCount() = 0;
    virtual bool AnyInstrumentVisible() = 0;
    virtual void ShowInstruments() = 0;
    virtual void HideInstruments() = 0;
    // index: 0 based, among its own instruments.
    virtual void ToggleInstrument(int index) = 0;
    // Appends its instrument entries with consecutive ids from *nextId and moves *nextId on.
    virtual void AppendInstrumentMenu(CMenu* menu, UINT* nextId) = 0;
    virtual bool GetProperty(int id, CString* value) = 0;
    virtual bool SetProperty(int id, const CString* value) = 0;
    // true: the plug-in took the message.
    virtual bool PreTranslateMessage(MSG* msg) = 0;
    virtual void OnIdle() = 0;

protected:
    ~IPraxiumPlugIn() = default;
};
