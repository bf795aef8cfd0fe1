#include "platform/mfc/ui/globaldata.h"

void AFX_GLOBAL_DATA::UpdateSysColors()
{
    clrBtnLight = ::GetSysColor(COLOR_3DLIGHT);
    clrBtnFace = ::GetSysColor(COLOR_BTNFACE);
    clrHilite = ::GetSysColor(COLOR_HIGHLIGHT);
    clrWindow = ::GetSysColor(COLOR_WINDOW);
    clrWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
    static const int bits = [] {
        int b = 32;
        if (HDC screen = ::CreateDC(u"DISPLAY", nullptr, nullptr, nullptr)) {
            b = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
            ::DeleteDC(screen);
        }
        return b;
    }();
    m_nBitsPerPixel = bits;
}

AFX_GLOBAL_DATA* GetGlobalData()
{
    // the system colours follow the style; reading five of them costs nothing next to a paint
    static thread_local AFX_GLOBAL_DATA data;
    data.UpdateSysColors();
    return &data;
}
