#pragma once
// Middle-button auto-scroll: a press in the attached window shows an origin mark at the pointer;
// moving away from it scrolls the window that way, faster the farther off; any button or key ends it.
#include "framework/subclasswnd.h"

#include <map>

// The origin mark: a small window showing bitmap 28006 centred on a screen point.
class COriginMark : public CWnd
{
public:
    static constexpr UINT BitmapId = 28006;
    ~COriginMark() override;
    // The picture from the resources; a drawn mark of the same size when it is missing.
    BOOL LoadBitmap(UINT id);
    CSize GetSize() const { return m_size; }
    bool HasPicture() const { return m_hBitmap != nullptr; }
    // Shows the mark with its top-left at the screen point, without activation.
    BOOL Show(CPoint topLeft, CWnd* owner);
    void Hide();

    void OnPaint();

protected:
    HBITMAP m_hBitmap = nullptr;
    CSize m_size{32, 32};
    DECLARE_MESSAGE_MAP()
};

class CIntelliMouse : public CSubclassWnd
{
    DECLARE_DYNAMIC(CIntelliMouse)

public:
    enum Direction : int { Left = 1, Up = 2, Right = 4, Down = 8, NeutralH = 5, NeutralV = 10, NeutralHV = 15 };
    enum KeyFlags : UINT { NeedCtrl = 1, NeedShift = 2, NeedAlt = 4 };
    static constexpr UINT_PTR ScrollTimerId = 200;
    static constexpr UINT ScrollPeriodMs = 100;

    CIntelliMouse();
    ~CIntelliMouse() override;

    BOOL AttachWindow(CWnd* wnd, UINT startMessage = WM_MBUTTONDOWN, UINT keyFlags = 0);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The directions the window can scroll now; speeds towards others become 0.
    virtual BOOL UpdateScrollState();

    bool IsActive() const { return m_bActive; }
    int GetDirection() const { return m_nDirection; }
    int GetHorzSpeed() const { return m_nHorzSpeed; }
    int GetVertSpeed() const { return m_nVertSpeed; }
    UINT GetAxes() const { return m_nAxes; }
    CPoint GetStartPoint() const { return m_ptStart; }
    CRect GetZone(int code) const;
    HCURSOR GetCursor(int code) const;
    const COriginMark& GetMark() const { return m_mark; }
    // The direction code of the zone holding the screen point, 0 when none does.
    int ZoneAt(CPoint screen) const;

    static UINT CursorId(int code);

protected:
    BOOL Start();
    void Stop();
    void Reset();
    void ComputeZones();
    void OnPointer(CPoint screen);
    LRESULT OnButton(UINT message, WPARAM wParam, LPARAM lParam);
    void Scroll();

    COriginMark m_mark;
    UINT m_nStartMsg = WM_MBUTTONDOWN;
    UINT m_nKeyFlags = 0;
    bool m_bActive = false;
    UINT m_nAxes = 0;
    SCROLLINFO m_siHorz, m_siVert;
    UINT_PTR m_nTimer = 0;
    int m_nDirection = 0;
    std::map<int, CRect> m_zones;
    std::map<int, HCURSOR> m_cursors;
    int m_nHorzSpeed = 0, m_nVertSpeed = 0;
    CPoint m_ptStart{-1, -1};
    HWND m_hForeground = nullptr;
};
