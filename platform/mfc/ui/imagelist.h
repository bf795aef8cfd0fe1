#pragma once
// Image lists: pictures of one size kept side by side, drawn transparent or blended with the
// highlight colour, and the drag image that follows the pointer over a window. The drag image is
// drawn by the layer inside the window it was entered into, so it needs nothing of the desktop.
#include "platform/gdi/cdc.h"
#include "platform/gdi/icon.h"
#include "platform/mfc/ui/user.h"
#include "platform/mfc/ui/wnd.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLOR4 = 0x0004, ILC_COLOR8 = 0x0008,
               ILC_COLOR16 = 0x0010, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND25 = 0x0002, ILD_FOCUS = 0x0002,
               ILD_BLEND50 = 0x0004, ILD_SELECTED = 0x0004, ILD_BLEND = 0x0004, ILD_MASK = 0x0010;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// A strip as wide as a whole number of images; with a mask bitmap, its set (white) pixels are
// background. The index of the first image added, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As above, the pixels of the mask colour being background.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// The images of a bitmap resource (through the resource chain), the mask colour transparent; the
// index of the first or -1.
int ImageList_AddResourceStrip(HIMAGELIST list, UINT bitmapId, COLORREF mask);
// index -1 adds the icon at the end; returns its index or -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// A list of one image: the picture and the text of a tree item, for dragging.
HIMAGELIST ImageListFromImageForDrag(HIMAGELIST source, int index, const char16_t* text, HFONT font);

// Dragging. Coordinates are relative to the window given to DragEnter.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dxHotspot, int dyHotspot);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragLeave(HWND lock);
BOOL ImageList_DragShowNolock(BOOL show);
BOOL ImageList_SetDragCursorImage(HIMAGELIST list, int index, int dxHotspot, int dyHotspot);
void ImageList_EndDrag();
// For tests: whether a drag image shows, in which window and where its corner is.
bool ImageList_GetDragState(HWND* window, POINT* corner);

class CImageList : public CObject
{
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // A strip from a bitmap resource, images cx wide, the mask colour transparent.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    int Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(bitmap->GetSafeHandle()) : nullptr, mask); }
    int Add(CBitmap* bitmap, CBitmap* mask);
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int AddResourceStrip(UINT bitmapId, COLORREF mask) { return ImageList_AddResourceStrip(m_hImageList, bitmapId, mask); }
    CSize GetImageSize() const
    {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_hImageList, &cx, &cy);
        return CSize(cx, cy);
    }
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    BOOL Draw(CDC* dc, int index, POINT pt, UINT style) { return dc && ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style); }

    BOOL BeginDrag(int index, CPoint hotspot) { return ImageList_BeginDrag(m_hImageList, index, hotspot.x, hotspot.y); }
    BOOL SetDragCursorImage(int index, CPoint hotspot) { return ImageList_SetDragCursorImage(m_hImageList, index, hotspot.x, hotspot.y); }
    static BOOL DragEnter(CWnd* lock, CPoint pt);
    static BOOL DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
    static BOOL DragLeave(CWnd* lock);
    static BOOL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
    static void EndDrag() { ImageList_EndDrag(); }

    HIMAGELIST m_hImageList = nullptr;
};
