/*
 * Keeps one process-wide record of the modules that hold resources and finds strings, dialog
 * templates and menu templates through it. A lookup first tries the hook set for its kind; without
 * one it walks a copy of the chain, and the first module that has the resource wins. Setting the
 * program module, adding a module or setting the hooks also routes CString's string loading
 * through this search.
 */
#include "platform/resources/chain.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <mutex>

namespace {

struct Chain
{
    // Not recursive: a function must release it before it calls another one here that locks.
    std::mutex m;
    HMODULE program = nullptr;
    HMODULE current = nullptr;  // null: the program's module
    std::vector<HMODULE> added;
    AfxResourceLookup lookup;
};

// Constant-initialised, so it outlives every object that frees modules at exit.
constinit Chain g_chain;

Chain& chain() { return g_chain; }

BOOL stringLoader(UINT id, CString& out) { return AfxLoadString(id, out); }

std::span<const BYTE> findTemplateInChain(LPCTSTR name, LPCTSTR type)
{
    for (HMODULE m : AfxGetResourceChain()) {
        HRSRC r = FindResource(m, name, type);
        if (r) return ResourceBytes(m, r);
    }
    return {};
}

}  // namespace

namespace resources_detail {
// A freed module leaves every place the chain knows it from.
void ForgetModule(HMODULE module)
{
    // One lock covers all three places, so no other thread finds the module half forgotten.
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    c.added.erase(std::remove(c.added.begin(), c.added.end(), module), c.added.end());
    if (c.program == module) c.program = nullptr;
    if (c.current == module) c.current = nullptr;
}
}  // namespace resources_detail

void AfxInstallStringLoader() { CString::SetStringLoader(&stringLoader); }

void AfxSetProgramModule(HMODULE module)
{
    {
        Chain& c = chain();
        std::lock_guard<std::mutex> g(c.m);
        c.program = module;
    }
    AfxInstallStringLoader();
}

HMODULE AfxGetInstanceHandle()
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    return c.program;
}

HMODULE AfxGetResourceHandle()
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    // This choice does not steer the chain searches, which never look at current.
    return c.current ? c.current : c.program;
}

void AfxSetResourceHandle(HMODULE module)
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    c.current = module;
}

void AfxAddResourceModule(HMODULE module)
{
    if (!module) return;
    {
        Chain& c = chain();
        std::lock_guard<std::mutex> g(c.m);
        // A module added twice keeps its first place in the search order.
        if (std::find(c.added.begin(), c.added.end(), module) == c.added.end()) c.added.push_back(module);
    }
    AfxInstallStringLoader();
}

void AfxRemoveResourceModule(HMODULE module)
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    // Unlike ForgetModule, this leaves the module in place as program or current.
    c.added.erase(std::remove(c.added.begin(), c.added.end(), module), c.added.end());
}

std::vector<HMODULE> AfxGetResourceChain()
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    std::vector<HMODULE> out = c.added;
    // The program's module comes last, so added modules override it: added A, B and program P give
    // A, B, P. If P was itself added, it keeps that earlier place.
    if (c.program && std::find(out.begin(), out.end(), c.program) == out.end()) out.push_back(c.program);
    return out;
}

HMODULE AfxFindResourceHandle(LPCTSTR name, LPCTSTR type)
{
    for (HMODULE m : AfxGetResourceChain())
        if (FindResource(m, name, type)) return m;
    return nullptr;
}

void AfxSetResourceLookup(const AfxResourceLookup& lookup)
{
    {
        Chain& c = chain();
        std::lock_guard<std::mutex> g(c.m);
        c.lookup = lookup;
    }
    AfxInstallStringLoader();
}

void AfxResetResourceLookup() { AfxSetResourceLookup(AfxResourceLookup{}); }

namespace {
AfxResourceLookup currentLookup()
{
    Chain& c = chain();
    std::lock_guard<std::mutex> g(c.m);
    return c.lookup;
}
}  // namespace

ResourceString AfxFindString(UINT id)
{
    // The hook's answer is final, even an empty one. It runs on a copy, outside the lock, so it
    // may call back into the chain.
    if (auto find = currentLookup().findString) return find(id);
    for (HMODULE m : AfxGetResourceChain())
        if (ResourceString s = FindResourceStringIn(m, id)) return s;
    return {};
}

BOOL AfxLoadString(UINT id, CString& out)
{
    ResourceString s = AfxFindString(id);
    // Assigned on a miss too, so the caller's old text does not survive.
    out = s.Text();
    return s ? TRUE : FALSE;
}

int AfxLoadString(UINT id, LPTSTR buffer, UINT bufferMax)
{
    if (!buffer || bufferMax == 0) return 0;
    CString text = AfxFindString(id).Text();
    // Leaves room for the terminator: bufferMax 4 and a text of 10 copy 3 units and return 3. The
    // inner limit keeps a huge bufferMax from turning negative as an int.
    int n = std::min<int>(text.GetLength(), static_cast<int>(std::min<UINT>(bufferMax - 1, 0x7FFFFFFF)));
    std::copy_n(text.GetString(), n, buffer);
    buffer[n] = 0;
    return n;
}

BOOL AfxLoadStringA(UINT id, std::string& out)
{
    ResourceString s = AfxFindString(id);
    out = win32::Utf16ToCodePage(s.Text().str(), win32::CP_ACP);
    return s ? TRUE : FALSE;
}

std::span<const BYTE> AfxFindDialogTemplate(LPCTSTR name)
{
    if (auto find = currentLookup().findDialog) return find(name);
    return findTemplateInChain(name, RT_DIALOG);
}

std::span<const BYTE> AfxFindMenuTemplate(LPCTSTR name)
{
    if (auto find = currentLookup().findMenu) return find(name);
    return findTemplateInChain(name, RT_MENU);
}
