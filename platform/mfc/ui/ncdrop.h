#pragma once
// The non-client area of a window that narrows its client area itself, and files dropped from
// the desktop.
#include "platform/mfc/ui/user.h"

#include <vector>

constexpr UINT WM_NCCALCSIZE = 0x0083, WM_NCLBUTTONUP = 0x00A2, WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5,
               WM_NCRBUTTONDBLCLK = 0x00A6, WM_DROPFILES = 0x0233;

// A window is asked for its client area with WM_NCCALCSIZE once it recomputed its frame
// (SetWindowPos with SWP_FRAMECHANGED); from then on it also paints its non-client strip in
// WM_NCPAINT (through GetWindowDC) and gets the non-client mouse messages over it. rgrc[0] is the
// proposed client rectangle in the parent's client coordinates, the layer's own frame already
// taken off; the window narrows it further.
struct NCCALCSIZE_PARAMS
{
    RECT rgrc[3];
    void* lppos = nullptr;
};

// Files dropped from the desktop: a window that accepts them gets WM_DROPFILES with an HDROP in
// wParam (local files only: the toolkit's drops of file URLs). The receiver frees it with DragFinish.
struct HDROP__;
using HDROP = HDROP__*;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the length of the path, without the
// terminator; otherwise the path cut to size - 1 characters and terminated, its length returned.
UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* pt);  // the drop point in client coordinates
void DragFinish(HDROP drop);
// Tests: drops the files on the window at its client point through the toolkit's own drop events,
// as the desktop would. False when the window does not take them.
BOOL AfxDropFilesForTest(HWND hwnd, const std::vector<CString>& paths, POINT clientPoint);
