#pragma once
// Device contexts of windows: for a paint message, for the client area at any time, for the whole
// window. They draw on the window's canvas, which reaches the screen when they end.
#include "platform/gdi/cdc.h"
#include "platform/mfc/ui/wnd.h"

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
    HWND m_hWnd;
};

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    HWND m_hWnd;
};

class CWindowDC : public CDC
{
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;
    HWND m_hWnd;
};

// Writes what the window shows (with its children) as a PNG file; false when it cannot.
bool AfxSaveWindowImage(HWND hwnd, const CString& path);
