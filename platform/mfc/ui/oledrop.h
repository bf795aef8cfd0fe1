#pragma once
// Drag and drop as a target: a window registers a drop target, which is asked as a drag enters,
// moves over, leaves and drops on it, with the key state and the point in client coordinates.
// The dragged data arrives as a data object; text from other programs is CF_UNICODETEXT (and
// CF_TEXT in the process's ANSI page).
#include "platform/mfc/ui/oledrag.h"
#include "platform/mfc/ui/wnd.h"

#include <string>

class COleDataObject
{
public:
    COleDataObject() = default;
    // The text a drag carries; what the window layer fills from the toolkit's drag.
    void SetText(const std::u16string& text);
    void Release();

    BOOL IsDataAvailable(UINT format) const;
    // A fresh block of the format (the caller frees it with GlobalFree), or null when the format
    // is not there. CF_UNICODETEXT is UTF-16 and CF_TEXT ANSI text, both terminated.
    HGLOBAL GetGlobalData(UINT format) const;

private:
    std::u16string m_text;
    bool m_hasText = false;
};

class COleDropTarget
{
public:
    COleDropTarget() = default;
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // One window per target; registering again moves it. False without a window.
    BOOL Register(CWnd* wnd);
    void Revoke();
    CWnd* GetWindow() const { return m_pWnd; }

    // keyState: MK_CONTROL, MK_SHIFT, MK_LBUTTON, ... as in mouse messages.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);

private:
    CWnd* m_pWnd = nullptr;
};

// Tests: drags the text onto the window at its client point and drops it there, through the
// toolkit's own drag events with the key state's modifiers. The effect of the drop, or
// DROPEFFECT_NONE when the window refused it.
DROPEFFECT AfxDropTextForTest(HWND hwnd, const CString& text, POINT clientPoint, DWORD keyState);
