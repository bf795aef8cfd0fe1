#pragma once
// Runs the firmware-update library for one card: loaded from the program's folder only while
// the update runs, given the open stream, unloaded again.
#include "hardware/streamio.h"

// The library's absolute path: the program's folder and the library's file name.
CString UpdaterLibraryPath();

// Loads the library at the path, resolves GetUpdater, lends it the stream for the card's
// update and unloads it. False when the library or its export is missing (told on standard
// error only, the card's version read afterwards decides) or when the update failed.
bool RunFirmwareUpdate(const CString& libraryPath, CStreamIO& stream, int cardId);
