// The control-type table of the program: type codes of the layout records to control classes.
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotseg7.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/hotknob.h"
#include "instruments/hotmenu.h"
#include "instruments/hotpower.h"
#include "instruments/hottab.h"
#include "instruments/hottoggle.h"
#include "instruments/viview.h"

CHotspot* CreateHotspotOfType(DWORD type)
{
    switch (type) {
    case kHotLabel: return new CHotLabel;
    case kHotStatus: return new CHotStatus;
    case kHotText: return new CHotText;
    case kHotSeg7: return new CHotSeg7;
    case kHotButton: return new CHotButton;
    case kHotDigSeg7: return new CHotDigSeg7;
    case kHotToolButton: return new CHotToolButton;
    case kHotFrame: return new CHotFrame;
    case kHotValueDisplay: return new CHotValueDisplayBase;
    case kHotUpDown: return new CHotUpDownButton;
    case kHotPowerButton: return new CHotPowerButton;
    case kHotCheck: return new CHotCheck;
    case kHotRadio: return new CHotRadio;
    case kHotHyperlink: return new CHotHyperlink;
    case kHotKnob: return new CHotKnob;
    case kHotBitmapKnob: return new CHotBitmapKnob;
    case kHotMenu: return new CHotMenu;
    case kHotTabControl: return new CHotTabControl;
    default: return nullptr;
    }
}
