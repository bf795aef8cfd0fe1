#pragma once
// The page setup of the chart and drawing printouts, with the margins in centimetres.
#include "platform/mfc/ui/printdlg.h"

class CPageLayoutDialog : public CPageSetupDialog
{
public:
    explicit CPageLayoutDialog(DWORD flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS, CWnd* parent = nullptr)
        : CPageSetupDialog(flags, parent)
    {
    }
    // The application's printer goes in and the chosen one is kept; the margins travel as
    // hundredths of millimetres.
    INT_PTR DoModal() override;

    double m_dTop = 2.0;  // centimetres
    double m_dLeft = 2.0;
    double m_dRight = 2.0;
    double m_dBottom = 2.0;
};
