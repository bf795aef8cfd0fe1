#pragma once
// The base of every control on an instrument face: a rectangle in layout units with a type code,
// a control id and flags. Controls are plain objects, not windows; the view owns them, paints
// them in order and routes the mouse to them.
#include "framework/propertynotifier.h"
#include "instruments/controltypes.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/wnd.h"

class CDC;
class CHotspot;
class CVISkinManager;
namespace Gdiplusplus {
class GGraphics;
}
using Gdiplusplus::GGraphics;

// How a control tells its view what happened. The view implements it.
class IHotspotNotifySink
{
public:
    virtual ~IHotspotNotifySink() = default;
    // Repaint the control.
    virtual void OnHotspotInvalidate(CHotspot* hotspot) = 0;
    // The control's action happened: a toggle changed, a button was pressed, a power button
    // switched. The view hands each on to its window as WM_COMMAND with the control id.
    virtual void OnHotspotToggleCommand(CHotspot* hotspot) = 0;
    virtual void OnHotspotCommand(CHotspot* hotspot) = 0;
    virtual void OnHotspotPowerCommand(CHotspot* hotspot) = 0;
    // Tracking of sliders and knobs.
    virtual void OnSliderTrackStart(CHotspot* hotspot) {}
    virtual void OnSliderTrackChange(CHotspot* hotspot) {}
    virtual void OnSliderTrackEnd(CHotspot* hotspot) {}
    virtual void OnKnobTrackStart(CHotspot* hotspot) {}
    virtual void OnKnobTrackChange(CHotspot* hotspot) {}
    virtual void OnKnobTrackEnd(CHotspot* hotspot) {}
};

// A property grid edits a control through the notifier's setters and getters; the base answers
// none of them.
class CHotspot : public IPropertyChangeNotifier
{
public:
    CHotspot() = default;
    virtual ~CHotspot() = default;
    CHotspot(const CHotspot&) = delete;
    CHotspot& operator=(const CHotspot&) = delete;

    virtual void SetHotCursor(HCURSOR cursor);
    virtual void SetHover(BOOL over, const POINT* point);
    // True when the view must repaint the control (controls with the mouse-move flag only).
    virtual BOOL OnMouseMove(int x, int y) { return FALSE; }
    // The click; the device context carries the view's zoom, the window is the view. True when
    // the click was taken.
    virtual BOOL OnLButtonDown(CDC* dc, CWnd* view) { return FALSE; }
    // The common record; each control calls it first and then handles its own fields.
    virtual void Serialize(CArchive& ar);
    // "<id> - " and the type's name.
    virtual void GetDisplayName(CString& name);
    virtual void OnLoaded() {}
    // Visible and the point inside the rectangle (layout units).
    virtual BOOL HitTest(int x, int y);
    // Right and bottom from width and height.
    virtual void RecalcRect();
    // Places the control; the base makes it 10 by 10.
    virtual BOOL SetOrigin(int x, int y);
    // Back to the rest state; true when something changed.
    virtual BOOL Reset() { return FALSE; }
    // Draws in layout units; every concrete control overrides it.
    virtual void Draw(GGraphics* graphics, CVISkinManager* skin) {}
    // Draws at once outside a paint pass, on a device context that carries the view's zoom.
    virtual void Paint(CDC* dc, BOOL flag);

    // Clears (TRUE) or sets (FALSE) the disabled flag; no repaint.
    void Enable(BOOL enable);
    // Dispatches waiting messages, then tests the cursor against r (the control's rectangle when
    // null) in layout units through the device context's mapping.
    BOOL IsCursorOver(CDC* dc, CWnd* view, const RECT* r);
    BOOL IsCursorOver(CDC* dc, CWnd* view, float x, float y, float width, float height);
    // Holds the mouse until the left button goes up over the control (TRUE) or the cursor
    // leaves it (FALSE).
    BOOL TrackPress(CDC* dc, CWnd* view);

    bool IsVisible() const { return (m_flags & kHotVisible) != 0; }
    bool IsStatic() const { return (m_flags & kHotStatic) != 0; }
    bool IsDisabled() const { return (m_flags & kHotDisabled) != 0; }
    DWORD GetType() const { return m_type; }
    int GetId() const { return m_id; }
    void SetNotifySink(IHotspotNotifySink* sink) { m_pSink = sink; }
    IHotspotNotifySink* GetNotifySink() const { return m_pSink; }
    // Asks the view to repaint the control.
    void Invalidate()
    {
        if (m_pSink) m_pSink->OnHotspotInvalidate(this);
    }

    CRect m_rect;
    LONG m_width = 0;
    LONG m_height = 0;
    DWORD m_type = 0;
    LONG m_id = 0;
    DWORD m_flags = kHotVisible;
    BYTE m_bHover = 0;
    IHotspotNotifySink* m_pSink = nullptr;

protected:
    // The constructor's part of a control: type code, id and flags of the type table.
    void InitType(DWORD type);
};

// The controls of a face in paint order. The view owns the controls.
class CHotspotArray : public CTypedPtrArray<CPtrArray, CHotspot*>
{
public:
    CHotspot* FindFirstOfType(DWORD type) const;
    CHotspot* FindByType(DWORD type, int id) const;
    // The top-most control whose hit test succeeds, skipping disabled ones.
    CHotspot* HitTest(int x, int y) const;
    INT_PTR IndexOf(const CHotspot* hotspot) const;
    // Removes the control and deletes it; false when it is not in the array.
    BOOL RemoveHotspot(CHotspot* hotspot);
    void DeleteAll();
};
