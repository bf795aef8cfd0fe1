// Device contexts of windows.
#include "platform/mfc/ui/dc.h"

#include "platform/mfc/ui/qt/core.h"

#include <QImage>
#include <QPixmap>

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    HDC dc = ::BeginPaint(m_hWnd, &m_ps);
    if (dc) Attach(dc);
}

CPaintDC::~CPaintDC()
{
    // Detaching first means the CDC base no longer holds the handle when EndPaint retires it; a
    // failed BeginPaint leaves nothing attached, so nothing is ended.
    if (m_hDC) {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    HDC dc = ::GetDC(m_hWnd);
    if (dc) Attach(dc);
}

CClientDC::~CClientDC()
{
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    HDC dc = ::GetWindowDC(m_hWnd);
    if (dc) Attach(dc);
}

CWindowDC::~CWindowDC()
{
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

bool AfxSaveWindowImage(HWND hwnd, const CString& path)
{
    mfcui::Window* w = mfcui::W(hwnd);
    // A window without a host widget has nothing to grab, so the result is false.
    if (!w || !w->host) return false;
    ::UpdateWindow(hwnd);
    // The UpdateWindow call just above carries out pending painting, so the grab shows current
    // content.
    QPixmap pm = w->host->grab();
    return !pm.isNull() && pm.toImage().save(mfcui::QStr(path.str()), "PNG");
}
