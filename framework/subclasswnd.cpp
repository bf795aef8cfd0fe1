/*
 * Puts objects in front of a window's procedure. A map leads from each hooked window to the object
 * hooked last, and the objects link on to earlier ones through m_pNext; one static procedure
 * receives the messages, starts at the head and lets each object pass them on. The window's real
 * procedure is replaced by the first hook and put back by the last to go.
 */
#include "framework/subclasswnd.h"

#include <unordered_map>

IMPLEMENT_DYNAMIC(CSubclassWnd, CObject)

namespace {

// window -> the object hooked last; interface thread only
std::unordered_map<HWND, CSubclassWnd*>& HookMap()
{
    static std::unordered_map<HWND, CSubclassWnd*> map;
    return map;
}

}  // namespace

CSubclassWnd::~CSubclassWnd() { Unhook(); }

BOOL CSubclassWnd::HookWindow(HWND hwnd)
{
    if (!hwnd) {
        Unhook();
        return FALSE;
    }
    if (m_hWnd || !::IsWindow(hwnd)) return FALSE;
    auto& map = HookMap();
    auto it = map.find(hwnd);
    if (it != map.end()) {
        m_pNext = it->second;
        // The window already runs HookWndProc, so the original procedure is copied from the chain;
        // asking the window would return HookWndProc itself and loop.
        m_pOldWndProc = m_pNext->m_pOldWndProc;
        it->second = this;
    } else {
        m_pNext = nullptr;
        m_pOldWndProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookWndProc)));
        map[hwnd] = this;
    }
    m_hWnd = hwnd;
    return TRUE;
}

void CSubclassWnd::Unhook()
{
    if (!m_hWnd) return;
    auto& map = HookMap();
    auto it = map.find(m_hWnd);
    if (it != map.end()) {
        if (it->second == this) {
            // At the head the next object takes over the map entry; only the last one restores the
            // window's procedure.
            if (m_pNext) {
                it->second = m_pNext;
            } else {
                map.erase(it);
                if (::IsWindow(m_hWnd)) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pOldWndProc));
            }
        } else {
            // Further down the chain it is enough to link the predecessor past this object.
            for (CSubclassWnd* p = it->second; p; p = p->m_pNext)
                if (p->m_pNext == this) {
                    p->m_pNext = m_pNext;
                    break;
                }
        }
    }
    m_hWnd = nullptr;
    m_pOldWndProc = nullptr;
    m_pNext = nullptr;
}

LRESULT CSubclassWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pNext) return m_pNext->WindowProc(message, wParam, lParam);
    return m_pOldWndProc ? ::CallWindowProc(m_pOldWndProc, m_hWnd, message, wParam, lParam)
                         : ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CSubclassWnd::Default()
{
    const MSG* m = CWnd::GetCurrentMessage();
    // The qualified call skips an override, which would otherwise call itself again through
    // Default.
    return m ? CSubclassWnd::WindowProc(m->message, m->wParam, m->lParam) : 0;
}

LRESULT CSubclassWnd::HookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // the hooks see this message as the current one, as the window's own handlers do
    CWnd::PushCurrentMessage(hwnd, message, wParam, lParam);
    // Pops the message on every way out, exceptions included.
    struct Restore
    {
        ~Restore() { CWnd::PopCurrentMessage(); }
    } restore;
    auto& map = HookMap();
    auto it = map.find(hwnd);
    if (it == map.end()) return ::DefWindowProc(hwnd, message, wParam, lParam);
    CSubclassWnd* first = it->second;
    if (message == WM_NCDESTROY) {
        // every hook goes, and the window still gets its last message
        WNDPROC proc = first->m_pOldWndProc;
        while (true) {
            // Looked up afresh each time, since every Unhook changes or erases the entry.
            auto found = map.find(hwnd);
            if (found == map.end()) break;
            found->second->Unhook();
        }
        return proc ? ::CallWindowProc(proc, hwnd, message, wParam, lParam) : ::DefWindowProc(hwnd, message, wParam, lParam);
    }
    try {
        return first->WindowProc(message, wParam, lParam);
    } catch (const CException& e) {
        // a hook's failure ends the handling of this message, not the program
        e.ReportError();
        return 0;
    }
}
