/*
 * Small helpers around window and dialog calls: moving a scroll bar by a scroll code, putting one
 * block of data on the clipboard, and asking for a colour.
 */
#include "framework/windowhelpers.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/framework_misc.h"

#include <algorithm>

int ScrollByCode(CWnd* wnd, int bar, UINT code, int thumbPos, int lineStep, int pageStep)
{
    if (!wnd || !wnd->m_hWnd) return 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    if (!::GetScrollInfo(wnd->m_hWnd, bar, &si)) return 0;
    const int minPos = si.nMin;
    // Keeps the upper limit from falling below the lower one, which std::clamp requires. With a
    // range of 0 to 100, a page step of 10 from 95 then ends at 100.
    const int maxPos = std::max(si.nMin, si.nMax);
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= lineStep; break;
    case SB_LINEDOWN: pos += lineStep; break;
    case SB_PAGEUP: pos -= pageStep; break;
    case SB_PAGEDOWN: pos += pageStep; break;
    case SB_THUMBPOSITION: pos = thumbPos; break;
    case SB_TOP: pos = minPos; break;
    case SB_BOTTOM: pos = maxPos; break;
    default: break;
    }
    pos = std::clamp(pos, minPos, maxPos);
    if (code != SB_THUMBTRACK) {
        si.fMask = SIF_POS;
        si.nPos = pos;
        ::SetScrollInfo(wnd->m_hWnd, bar, &si, TRUE);
    }
    return pos;
}

// On true the system owns the data handle and the caller must not free it; on false it still
// belongs to the caller.
bool PutClipboardData(UINT format, void* data, bool emptyFirst, CWnd* wnd)
{
    if (!wnd) wnd = AfxGetMainWnd();
    if (!::OpenClipboard(wnd ? wnd->m_hWnd : nullptr)) {
        AfxMessageBox(IDS_CLIPBOARD_BUSY);
        return false;
    }
    if (emptyFirst) ::EmptyClipboard();
    const bool taken = ::SetClipboardData(format, data) != nullptr;
    ::CloseClipboard();
    return taken;
}

COLORREF PickColor(COLORREF initial, CWnd* parent)
{
    CColorDialog dlg(initial, CC_RGBINIT, parent);
    return dlg.DoModal() == IDOK ? dlg.GetColor() : initial;
}
