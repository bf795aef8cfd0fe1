/*
 * Keeps one shell pointer for the whole process, swapped atomically and never deleted here.
 */
#include "instruments/instrumentshell.h"

#include <atomic>

namespace {
std::atomic<IInstrumentShell*> g_shell{nullptr};
}

void SetInstrumentShell(IInstrumentShell* shell) { g_shell.store(shell); }
IInstrumentShell* GetInstrumentShell() { return g_shell.load(); }

CWnd* GetInstrumentMainWindow()
{
    // An installed shell's null answer is returned as it is.
    if (IInstrumentShell* s = GetInstrumentShell()) return s->GetMainWindow();
    return AfxGetMainWnd();
}
