/*
 * Runs the page setup dialog with the application's printer and centimetre margins, and takes both
 * back only on OK.
 */
#include "framework/pagelayoutdialog.h"

INT_PTR CPageLayoutDialog::DoModal()
{
    if (m_psd.hDevMode) GlobalFree(m_psd.hDevMode);
    if (m_psd.hDevNames) GlobalFree(m_psd.hDevNames);
    m_psd.hDevMode = m_psd.hDevNames = nullptr;
    AfxGetPrinterDeviceDefaults(&m_psd.hDevMode, &m_psd.hDevNames);
    // Centimetres times 1000 give hundredths of a millimetre: 2.0 becomes 2000. This relies on
    // PSD_INHUNDREDTHSOFMILLIMETERS in the flags.
    m_psd.rtMargin = RECT{static_cast<LONG>(m_dLeft * 1000), static_cast<LONG>(m_dTop * 1000), static_cast<LONG>(m_dRight * 1000),
                          static_cast<LONG>(m_dBottom * 1000)};
    INT_PTR result = CPageSetupDialog::DoModal();
    if (result != IDOK) return result;
    m_dLeft = m_psd.rtMargin.left / 1000.0;
    m_dTop = m_psd.rtMargin.top / 1000.0;
    m_dRight = m_psd.rtMargin.right / 1000.0;
    m_dBottom = m_psd.rtMargin.bottom / 1000.0;
    // the application keeps the chosen printer; the dialog's copies go to it
    AfxSelectPrinter(m_psd.hDevNames, m_psd.hDevMode, FALSE);
    return result;
}
