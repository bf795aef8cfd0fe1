#pragma once
// The view of an instrument window: it owns the controls of the face, reads the layout, converts
// between window pixels and layout units (zoom), paints through a back buffer, routes the mouse
// to the controls and carries the change flags the device side raises.
#include "hardware/paramblock.h"
#include "hardware/streamio.h"
#include "instruments/hotspot.h"
#include "platform/mfc/ui/frame.h"

#include <atomic>

class CHotFrame;
class CHotRadio;
class CHotStatus;
class CVISkinManager;

// The control of a type code, with its constructor's defaults; null for a code without a control.
CHotspot* CreateHotspotOfType(DWORD type);

class CVIView : public CView, public IHotspotNotifySink
{
public:
    // The zoom settings every view starts from, read once from the machine's shared instrument
    // key; a missing key or value keeps the default.
    struct ZoomSettings
    {
        int nom = 100, denom = 100, nom2 = 200, denom2 = 100;
    };
    static const ZoomSettings& GetZoomSettings();
    // Tests set the values and the cursors again as a new process would.
    static void ResetProcessValues();

    CVIView();
    ~CVIView() override;

    // -- operations instruments override ---------------------------------------------------
    // Once after the layout is loaded; FALSE: the window is destroyed instead of shown.
    virtual BOOL OnInitInstrument() { return TRUE; }
    virtual BOOL OnLayoutLoaded();
    // Deletes every control.
    virtual void ClearLayout();
    // On the user-interface thread when the update message (or WM_COMMNOTIFY) arrives.
    virtual void OnUpdateUI(WPARAM code) {}
    // How many update messages (and WM_COMMNOTIFY) the window has handled; for tests that wait
    // for the n-th reading.
    int GetUpdateMessages() const { return m_updateMessages.load(); }
    // The layout after its masks: size, title and records. A storing archive writes nothing.
    virtual void LoadLayout(CArchive& ar);
    // The measurement step, on the worker; TRUE asks for the update message.
    virtual BOOL OnPollEvent(CStreamIO* stream);
    // The instrument's part of the step, with the change flags taken.
    virtual BOOL UpdateInstrument(CStreamIO* stream, DWORD flags, BOOL timerElapsed) { return FALSE; }
    // The last step of an instrument being closed, on the worker.
    virtual void OnInstrumentEvent(CStreamIO* stream) {}
    virtual BOOL CanToggleZoom() { return TRUE; }
    virtual void GetZoomedLayoutSize(MINMAXINFO* mmi);
    // The skin's panel over the rectangle (pixels).
    virtual void DrawSkinElement(CDC* dc, RECT r);
    // Draws the visible controls that meet the clip rectangle (layout units), in order.
    virtual void PaintHotspots(GGraphics* graphics, CVISkinManager* skin, const RECT* clip);
    virtual CHotspot* CreateHotspot(int, int, DWORD type);
    // A record 32850: the instrument's own element placed in the rectangle, or null for none.
    virtual CHotspot* CreateCustomElement(DWORD kind, DWORD param, const RECT* rect) { return nullptr; }
    virtual void SetHotspotCursor(CHotspot* hotspot);
    // Visible, not static and not disabled.
    virtual BOOL IsHotspotActive(CHotspot* hotspot);
    // A left click found a control; clearing the hovered control cancels the click.
    virtual void OnHotspotHit() {}
    virtual void RecalcLayout();
    // The layout grew or shrank by dx, dy layout units (resizable windows only).
    virtual void OnLayoutResize(int dx, int dy) {}

    // -- for instruments -----------------------------------------------------------------------
    void SetLayoutSize(int width, int height);
    CHotspot* FindFirstHotspotOfType(DWORD type) const { return m_hotspots.FindFirstOfType(type); }
    CHotspot* FindHotspotByType(DWORD type, int id) const { return m_hotspots.FindByType(type, id); }
    void DeleteHotspot(CHotspot* hotspot) { m_hotspots.RemoveHotspot(hotspot); }
    void DeleteAllHotspots();
    // Appends a control the instrument made; the view owns it.
    void AddHotspot(CHotspot* hotspot);
    const CHotspotArray& GetHotspots() const { return m_hotspots; }
    void InvalidateHotspot(CHotspot* hotspot, int inflate, BOOL erase);
    void SetHotspotState(CHotStatus* lamp, BYTE state);
    // Paints a control at once on a client device context prepared for the zoom.
    void RedrawHotspot(CHotspot* hotspot, BOOL flag);
    // Every control of the type whose id matches (-1: any), with the flag TRUE or FALSE.
    void RedrawHotspotsOfType(DWORD type, int id);
    void DrawHotspotsOfType(DWORD type, int id);
    // The face as the paint pass draws it, on any device context of the client's size.
    void DrawFace(CDC* dc, const RECT& clip);
    void SetUpdateInterval(DWORD ms);
    void SuspendUpdates(DWORD ms);
    // Groups: a control and the ones after it up to the next control with the group-start flag.
    void HideHotspotGroup(int id);
    void OffsetHotspotGroup(int id, int dx, int dy);
    // Frames: a child window onto a frame's zoomed inner rectangle.
    void PlaceInFrame(CWnd* child, int id);
    void ResizeFrame(CWnd* child, int id, int dx, int dy);
    void SwitchFramePage(int id, int oldPage, int newPage);
    // Radio buttons and check boxes. A radio button's run is its neighbours in the array, both
    // ways, up to the first control that is not a radio button.
    // Marks the radio button checked without painting; its index, the control count when absent.
    INT_PTR PresetRadio(int id);
    void SelectRadioById(int id);
    // Unchecks the rest of the run and checks the radio button, painting those that change.
    void SelectRadio(CHotRadio* radio);
    BOOL IsRadioChecked(int id) const;
    // Every check box with the id; those that change are painted.
    void SetCheckById(int id, BOOL on);
    // The entry the menu with the id shows; no repaint.
    void SetMenuSelection(int id, int index);

    void ZoomPoint(POINT* p) const;
    void ZoomRect(RECT* r) const;
    void UnzoomPoint(POINT* p) const;
    void UnzoomRect(RECT* r) const;
    void PrepareZoomDC(CDC* dc) const;
    // The caption's double click: the first and the second zoom in turn.
    void ToggleZoom();
    int GetZoomNumerator() const { return m_zoomNum; }
    int GetZoomDenominator() const { return m_zoomDen; }
    bool IsSecondZoom() const { return m_bSecondZoom != 0; }
    SIZE GetLayoutSize() const { return SIZE{m_layoutWidth, m_layoutHeight}; }
    SIZE GetLoadedLayoutSize() const { return SIZE{m_loadedWidth, m_loadedHeight}; }
    CHotspot* GetHoveredHotspot() const { return m_pHovered; }
    ParamBlock& GetParams() { return m_params; }

    // -- what the controls tell the view -------------------------------------------------------
    void OnHotspotInvalidate(CHotspot* hotspot) override;
    void OnHotspotToggleCommand(CHotspot* hotspot) override { SendCommand(hotspot); }
    void OnHotspotCommand(CHotspot* hotspot) override { SendCommand(hotspot); }
    void OnHotspotPowerCommand(CHotspot* hotspot) override { SendCommand(hotspot); }

    BYTE m_bResizable = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* dc) override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnNcLButtonDblClk(UINT hitTest, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }

    // The desktop the window is kept on.
    virtual CRect GetDesktopRect() const;
    // A press ended; a close that came during it runs now.
    virtual void OnPressEnded() {}
    bool IsPressing() const { return m_pressDepth > 0; }
    // Clears a suspension that is over.
    bool UpdatesSuspended();

    // The size in pixels of the window around a client area of w by h pixels.
    SIZE WindowSizeForClient(int w, int h) const;
    void SendCommand(CHotspot* hotspot);
    // The group of the control with that id, as indexes.
    std::vector<INT_PTR> GroupOf(int id) const;
    CHotFrame* FindFrame(int id) const;

    BYTE m_bSecondZoom = 0;
    BYTE m_bResizePending = 0;
    int m_cxClient = 0;
    int m_cyClient = 0;
    LONG m_layoutWidth = 0;
    LONG m_layoutHeight = 0;
    LONG m_loadedWidth = 0;
    LONG m_loadedHeight = 0;
    int m_zoomNum = 100;
    int m_zoomDen = 100;
    int m_remW = 0;
    int m_remH = 0;
    CHotspot* m_pHovered = nullptr;
    int m_pressDepth = 0;
    ParamBlock m_params;
    CHotspotArray m_hotspots;
    std::atomic<DWORD> m_lastUpdate{0};
    std::atomic<DWORD> m_updateInterval{0};
    std::atomic<int> m_updateMessages{0};
    std::atomic<DWORD> m_suspendLength{0};
    std::atomic<DWORD> m_suspendStart{0};

    static HCURSOR s_arrowCursor;
    static HCURSOR s_handCursor;

    DECLARE_MESSAGE_MAP()
};
