#pragma once
// What the host needs of an instrument window while it opens one. The instrument framework's
// window implements it together with its CVIEventSink.
#include "hardware/vieventsink.h"

class CArchive;
class CInterfaceVI;

class IInstrumentWindow
{
public:
    virtual CVIEventSink* GetSink() = 0;
    // Creates the top-level window (caption, system menu, minimise box) over the program's main
    // window; false when it could not be made.
    virtual bool CreateInstrumentWindow() = 0;
    // Reads the face from the layout resource, which stands after the resource masks.
    virtual void LoadLayout(CArchive& ar) = 0;
    // Asked once the layout has been read: false means the instrument must not be shown.
    virtual BOOL OnInitInstrument() = 0;
    // The layout has been loaded; the window attaches to its sink and becomes active.
    virtual BOOL OnLayoutLoaded() = 0;
    // The card object that opened the window; its worker takes the window's last step.
    virtual void SetHost(CInterfaceVI* host) {}
    // x or y -1: centre on the parent, then move right by cascade dialog-frame widths and down
    // by cascade caption heights; else move to (x, y). Size and Z order stay.
    virtual void PlaceWindow(int x, int y, int cascade) = 0;
    // Shows the window normally and updates it.
    virtual void ShowNormal() = 0;
    // Destroys the window, or only the object when no window was created.
    virtual void DestroyInstrument() = 0;

protected:
    virtual ~IInstrumentWindow() = default;
};
