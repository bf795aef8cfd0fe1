#pragma once
// The main program's application object and its main frame, until the shell's own arrive.
#include "framework/ktframewndex.h"
#include "framework/winappex.h"

class CPraxiumView : public CView
{
public:
    void OnDraw(CDC* dc) override;
};

class CMainFrame : public CKTFrameWndEx
{
public:
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr) override;
    // The menu and status bar are loaded again in the language now chosen.
    void RefreshView() override;
    int OnCreate(LPCREATESTRUCT cs);

    CMFCStatusBar m_wndStatusBar;
    CPraxiumView* m_pView = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
};

class CPraxiumApp : public CWinAppEx
{
public:
    CPraxiumApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
};
