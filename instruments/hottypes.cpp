// The control-type table of the program: type codes of the layout records to control classes.
#include "instruments/hotanalogmeter.h"
#include "instruments/hotbitmap.h"
#include "instruments/hotbutton.h"
#include "instruments/hotframe.h"
#include "instruments/hotlabel.h"
#include "instruments/hotlcd.h"
#include "instruments/hotlcdmatrix.h"
#include "instruments/hotprogress.h"
#include "instruments/hotseg7.h"
#include "instruments/hotslidingscale.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvalue.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/hotknob.h"
#include "instruments/hotmenu.h"
#include "instruments/hotpower.h"
#include "instruments/hottab.h"
#include "instruments/hottoggle.h"
#include "instruments/viview.h"

// Turns a type code into a new control built by its default constructor. The object is returned as
// a bare pointer and not kept here, so the caller has to take charge of it. A new control class
// needs its own case, or its code yields null.
CHotspot* CreateHotspotOfType(DWORD type)
{
    switch (type) {
    case kHotLabel: return new CHotLabel;
    // The lamp's constructor asks the skin manager for a style and sizes itself by it, so the skin
    // manager must be available before a lamp is created.
    case kHotStatus: return new CHotStatus;
    case kHotText: return new CHotText;
    case kHotSeg7: return new CHotSeg7;
    case kHotButton: return new CHotButton;
    case kHotDigSeg7: return new CHotDigSeg7;
    case kHotToolButton: return new CHotToolButton;
    case kHotFrame: return new CHotFrame;
    // The base class itself is created: its PrepareTexts does nothing, so the texts stay as they
    // are set from outside.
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
    case kHotBitmap: return new CHotBitmap;
    case kHotGroupBox: return new CHotGroupBox;
    case kHotLCD: return new CHotLCD;
    case kHotAnalogMeter: return new CHotAnalogMeter;
    case kHotLcdMatrix: return new CHotLcdMatrix;
    case kHotValue: return new CHotValue;
    case kHotSlidingScale: return new CHotSlidingScale;
    case kHotProgress: return new CHotProgress;
    case kHotSlider: return new CHotSlider;
    // An unknown code is no exception here; the caller must test for null before using the result.
    default: return nullptr;
    }
}
