#pragma once
// Page setup over the toolkit's page-setup dialog, and the application's printer as a device
// mode and device names in movable memory.
#include "platform/mfc/ui/commdlg.h"

constexpr DWORD PSD_DEFAULTMINMARGINS = 0x0, PSD_MINMARGINS = 0x1, PSD_MARGINS = 0x2,
                PSD_INTHOUSANDTHSOFINCHES = 0x4, PSD_INHUNDREDTHSOFMILLIMETERS = 0x8, PSD_DISABLEMARGINS = 0x10,
                PSD_DISABLEPRINTER = 0x20, PSD_DISABLEORIENTATION = 0x100, PSD_RETURNDEFAULT = 0x400,
                PSD_DISABLEPAPER = 0x200, PSD_ENABLEPAGEPAINTHOOK = 0x40000;
constexpr UINT WM_PSD_GREEKTEXTRECT = 0x0400 + 4;
constexpr short DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1, DMPAPER_A4 = 9;

// The part of the device mode the program reads and sets.
struct DEVMODEW
{
    WCHAR dmDeviceName[32] = {};
    WORD dmSize = sizeof(DEVMODEW);
    DWORD dmFields = 0;
    short dmOrientation = DMORIENT_PORTRAIT;
    short dmPaperSize = DMPAPER_A4;
    short dmPaperLength = 2970;  // 0.1 mm
    short dmPaperWidth = 2100;
};
using DEVMODE = DEVMODEW;

// Offsets in characters from the start of the record to the driver, device and output names.
struct DEVNAMES
{
    WORD wDriverOffset = 0;
    WORD wDeviceOffset = 0;
    WORD wOutputOffset = 0;
    WORD wDefault = 0;
};

struct PAGESETUPDLG
{
    DWORD Flags = 0;
    POINT ptPaperSize{};  // in the units of the flags
    RECT rtMinMargin{};
    RECT rtMargin{};
    HGLOBAL hDevMode = nullptr;
    HGLOBAL hDevNames = nullptr;
};

class CPageSetupDialog
{
public:
    explicit CPageSetupDialog(DWORD flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, CWnd* parent = nullptr);
    virtual ~CPageSetupDialog();
    virtual INT_PTR DoModal();
    CString GetDeviceName() const;
    void GetMargins(RECT* margins, RECT* minMargins) const;
    PAGESETUPDLG m_psd;

protected:
    CWnd* m_pParent;
};

// The application's printer: copies of its device mode and device names (the caller frees
// them), and choosing another one (the old ones freed when asked). Without a choice it is the
// toolkit's default printer, or the PDF printer when there is none.
BOOL AfxGetPrinterDeviceDefaults(HGLOBAL* devMode, HGLOBAL* devNames);
void AfxSelectPrinter(HGLOBAL devNames, HGLOBAL devMode, BOOL freeOld = TRUE);
// The printers the toolkit knows, the PDF printer always among them.
std::vector<CString> AfxEnumPrinters();
// Device names in movable memory for a device name (driver "winspool", output "").
HGLOBAL AfxMakeDevNames(const CString& device);
CString AfxDevNamesDevice(HGLOBAL devNames);

// Tests answer the page setup in place of the user: the request's kind is "pagesetup", its
// initial text the margins as shown ("left top right bottom" in millimetres); the hook returns
// false for cancel, else it may set the answer's files[0] to new margins in the same form.
