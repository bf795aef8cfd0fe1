#pragma once
// Opening an instrument from its layout resource (type 301, numbered by the instrument id) for a
// card object: the masks are checked against the open instruments, the instrument object is
// made, its window created, the layout read, and the window shown, placed and registered with
// the card object.
#include "instruments/vidata.h"
#include "instruments/viwindow.h"

#include <functional>

class CInterfaceVI;

// Makes the instrument object for the masks of its layout; null for none.
using InstrumentMaker = std::function<CVIWindow*(UINT id, const LayoutMasks& masks)>;

// The window, or null: when a single-instance instrument is open already (it is shown), when the
// masks collide, when nothing is made, when the instrument refuses its layout, or when a
// framework exception occurs (reported). x and y -1 centre the window on its parent, moved a
// caption further down and a frame further right for each instrument open.
CVIWindow* OpenInstrumentWindow(CInterfaceVI& host, UINT id, const InstrumentMaker& make, int x = -1, int y = -1);
