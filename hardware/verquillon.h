#pragma once
// The firmware-update library's interface, shared by the program and the library: one header,
// one toolchain. The library exports GetUpdater with C linkage; it returns one static updater
// object that is neither counted nor released.
#include "hardware/streamio.h"

class IVerQuillon
{
public:
    // The order of the two operations is part of the interface.
    virtual int GetVersion() = 0;
    // Reprograms the card through the lent stream (only Read, Write and Purge are used); shows
    // its own progress and errors; false on failure. The stream stays the caller's.
    virtual bool UpdateCard(CStreamIO* stream, int cardId) = 0;

protected:
    ~IVerQuillon() = default;
};

extern "C" {
using GetUpdaterFn = IVerQuillon* (*)();
}

// The library's file in the program's folder, and its export.
constexpr const char16_t* kUpdaterLibraryName = u"libquillon.so";
constexpr const char* kGetUpdaterExport = "GetUpdater";
