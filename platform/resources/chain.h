#pragma once
// The framework's resource chain: modules added at run time, in the order they were added,
// followed by the program's own module. The framework's string, dialog and menu loading goes
// through one lookup, which the language manager may take over.
#include "platform/resources/module.h"

#include <span>
#include <string>
#include <vector>

// The program's own module: last in the chain, the default current resource module and what a
// null module handle means.
void AfxSetProgramModule(HMODULE module);
HMODULE AfxGetInstanceHandle();

// The current resource module (the program's own unless set otherwise).
HMODULE AfxGetResourceHandle();
void AfxSetResourceHandle(HMODULE module);

// A module added again keeps its place.
void AfxAddResourceModule(HMODULE module);
void AfxRemoveResourceModule(HMODULE module);
// Added modules in order, then the program's module.
std::vector<HMODULE> AfxGetResourceChain();
// The first module of the chain that has the resource (in any language), or null.
HMODULE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type);

// Where the framework takes its strings and templates from. Unset members use the chain: each
// module in turn, with the platform's language order inside it.
struct AfxResourceLookup
{
    ResourceString (*findString)(UINT id) = nullptr;
    std::span<const BYTE> (*findDialog)(LPCTSTR name) = nullptr;
    std::span<const BYTE> (*findMenu)(LPCTSTR name) = nullptr;
};
void AfxSetResourceLookup(const AfxResourceLookup& lookup);
void AfxResetResourceLookup();

// The framework's loading. Also installed as CString's loader, so CString::LoadString uses it.
ResourceString AfxFindString(UINT id);
BOOL AfxLoadString(UINT id, CString& out);
// Into a caller's buffer: cut to bufferMax - 1 characters and terminated; returns the length.
int AfxLoadString(UINT id, LPTSTR buffer, UINT bufferMax);
// Converted to the process's ANSI code page.
BOOL AfxLoadStringA(UINT id, std::string& out);
// The template bytes, empty when there is none.
std::span<const BYTE> AfxFindDialogTemplate(LPCTSTR name);
std::span<const BYTE> AfxFindMenuTemplate(LPCTSTR name);

// Makes CString::LoadString go through AfxLoadString; done by the chain functions above too.
void AfxInstallStringLoader();
