#pragma once
// A static text as a web-style link: underlined in the link colour, the highlight colour while
// the mouse is over it, the target in a tooltip, the hand cursor; a click opens the target
// through the shell and marks the link visited.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/propsheet.h"

class CHyperLink : public CStatic
{
public:
    CHyperLink();
    ~CHyperLink() override;

    void SetURL(const CString& target);
    const CString& GetURL() const { return m_strURL; }
    void SetVisited(bool visited = true);
    bool GetVisited() const { return m_bVisited; }
    void SetUnderline(bool underline) { m_bUnderline = underline; }
    void SetAutoSize(bool adjust) { m_bAdjustToFit = adjust; }
    // The text colour of the present state.
    COLORREF GetTextColour() const;
    bool IsOver() const { return m_bOverControl; }

    virtual void OnMouseEnter() {}
    // Opens the target; on failure beeps and shows the reason.
    virtual void FollowLink();

    // The message for a shell result code (string 1281 to 1289).
    static UINT ErrorStringId(INT_PTR result);

    COLORREF m_crLinkColour, m_crVisitedColour, m_crHoverColour;

    void PreSubclassWindow() override;
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);

protected:
    void PositionWindow();
    bool m_bOverControl = false, m_bVisited = false, m_bUnderline = true, m_bAdjustToFit = true;
    bool m_bPressed = false, m_bCancelled = false;
    CString m_strURL;
    CFont m_Font;
    CToolTipCtrl m_ToolTip;
    HCURSOR m_hLinkCursor = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Opens a web address or a file with the shell; when the shell cannot, with the program
// registered for ".htm" documents. Above 32 means success.
INT_PTR ShellOpenUrl(const CString& target, int show);
// The argument in the form the command-line splitter gives back unchanged as one argument.
CString QuoteCommandLineArgument(const CString& argument);
