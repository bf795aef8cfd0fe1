#pragma once
// A list box's entries too wide for it show their whole text in a tip while the pointer rests on them.
#include "framework/popuptext.h"
#include "framework/subclasswnd.h"

class CListBox;

class CListBoxTipHandler : public CSubclassWnd
{
    DECLARE_DYNAMIC(CListBoxTipHandler)

public:
    CListBoxTipHandler() = default;
    ~CListBoxTipHandler() override;

    BOOL Attach(CListBox* listBox);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnMouseMove(int x, int y);
    // true when the entry's text rectangle fits the list box
    virtual bool TextFits(const CRect& rect);
    // The entry at the client point with its text and text rectangle; -1 outside every entry.
    virtual int HitItem(int x, int y, CRect& rect, CString& text);

    int GetCurrentItem() const { return m_nCurItem; }
    CPopupText& GetTip() { return m_tip; }

    int m_nOffset = 0;      // added to the text's width and to the tip's position
    UINT m_nTipDelay = 500;  // before a tip shows, in ms

protected:
    UINT m_nCtrlId = 0;
    int m_nCurItem = -1;
    bool m_bCaptured = false;
    CPopupText m_tip;
};
