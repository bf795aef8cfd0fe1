// Page setup over QPageSetupDialog; the application's printer.
#include "platform/mfc/ui/printdlg.h"

#include "platform/mfc/ui/qt/core.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <cstring>

using namespace mfcui;

// Runs the page setup dialog and keeps the application's printer as a device name and a DEVMODEW.
// That printer starts as the system default and is replaced by AfxSelectPrinter; callers exchange
// it as global memory blocks, which AfxMakeDevNames builds and AfxDevNamesDevice reads.
// CPageSetupDialog::DoModal turns the settings in m_psd into toolkit ones, gets the answer from
// the common dialog hook or the real dialog, and writes the result back only when it was
// confirmed.
CommonDialogHook& CommonDialogHookRef();

namespace {
// Not a system printer: this name makes DoModal switch to PDF output, and it stands in when there
// is no default printer.
const CString kPdfPrinter = u"PDF";

struct AppPrinter
{
    CString device;
    DEVMODEW mode;
    bool chosen = false;
};
AppPrinter& App()
{
    static AppPrinter a;
    return a;
}

// The new block belongs to the caller.
HGLOBAL CopyBlock(const void* p, size_t n)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), p, n);
    GlobalUnlock(h);
    return h;
}

void DefaultPrinter()
{
    AppPrinter& a = App();
    // The default is looked up once; after that the current choice stays.
    if (a.chosen) return;
    QString def = QPrinterInfo::defaultPrinterName();
    a.device = def.isEmpty() ? kPdfPrinter : CString(U16(def));
    const std::u16string& d = a.device.str();
    std::memset(a.mode.dmDeviceName, 0, sizeof a.mode.dmDeviceName);
    // dmDeviceName holds 32 units and was zeroed above, so copying at most 31 leaves a terminator.
    // The full name stays in device.
    std::copy_n(d.begin(), std::min<size_t>(d.size(), 31), a.mode.dmDeviceName);
    a.chosen = true;
}
}  // namespace

std::vector<CString> AfxEnumPrinters()
{
    EnsureApp();
    std::vector<CString> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(CString(U16(n)));
    out.push_back(kPdfPrinter);
    return out;
}

HGLOBAL AfxMakeDevNames(const CString& device)
{
    std::u16string driver = u"winspool", dev = device.str(), output;
    // Offsets in DEVNAMES count characters, not bytes, and its four WORDs take up 4 of them. For
    // "PDF" the driver starts at 4, the device at 4 + 8 + 1 = 13 and the output at 13 + 3 + 1 =
    // 17, in a block of 18 units.
    size_t head = sizeof(DEVNAMES) / 2;
    std::vector<char16_t> block(head + driver.size() + 1 + dev.size() + 1 + output.size() + 1, 0);
    DEVNAMES dn;
    dn.wDriverOffset = static_cast<WORD>(head);
    dn.wDeviceOffset = static_cast<WORD>(head + driver.size() + 1);
    dn.wOutputOffset = static_cast<WORD>(dn.wDeviceOffset + dev.size() + 1);
    std::memcpy(block.data(), &dn, sizeof dn);
    // The block was filled with zeros, so each copied string is already terminated.
    std::copy(driver.begin(), driver.end(), block.begin() + dn.wDriverOffset);
    std::copy(dev.begin(), dev.end(), block.begin() + dn.wDeviceOffset);
    return CopyBlock(block.data(), block.size() * 2);
}

CString AfxDevNamesDevice(HGLOBAL devNames)
{
    size_t n = GlobalSize(devNames) / 2;
    auto* p = static_cast<const char16_t*>(GlobalLock(devNames));
    if (!p || n * 2 < sizeof(DEVNAMES)) return CString();
    DEVNAMES dn;
    std::memcpy(&dn, p, sizeof dn);
    std::u16string s;
    // Also stops at the end of the block, so a missing terminator or an offset beyond the end
    // cannot lead the read outside it.
    for (size_t i = dn.wDeviceOffset; i < n && p[i]; ++i) s.push_back(p[i]);
    return CString(s.c_str());
}

// Hands out fresh copies that the caller frees; a null pointer skips that part.
BOOL AfxGetPrinterDeviceDefaults(HGLOBAL* devMode, HGLOBAL* devNames)
{
    DefaultPrinter();
    if (devMode) *devMode = CopyBlock(&App().mode, sizeof(DEVMODEW));
    if (devNames) *devNames = AfxMakeDevNames(App().device);
    return TRUE;
}

void AfxSelectPrinter(HGLOBAL devNames, HGLOBAL devMode, BOOL freeOld)
{
    // Has to run first: it marks the printer as chosen, so a later default lookup does not
    // overwrite what is selected here.
    DefaultPrinter();
    if (devNames) App().device = AfxDevNamesDevice(devNames);
    // A block smaller than DEVMODEW is ignored and the previous mode stays.
    if (devMode && GlobalSize(devMode) >= sizeof(DEVMODEW)) std::memcpy(&App().mode, GlobalLock(devMode), sizeof(DEVMODEW));
    // With freeOld set both handles are used up by this call; otherwise they remain the caller's.
    if (freeOld) {
        if (devNames) GlobalFree(devNames);
        if (devMode) GlobalFree(devMode);
    }
}

CPageSetupDialog::CPageSetupDialog(DWORD flags, CWnd* parent) : m_pParent(parent) { m_psd.Flags = flags; }

// Both blocks belong to the dialog object, including those DoModal puts there.
CPageSetupDialog::~CPageSetupDialog()
{
    if (m_psd.hDevMode) GlobalFree(m_psd.hDevMode);
    if (m_psd.hDevNames) GlobalFree(m_psd.hDevNames);
}

CString CPageSetupDialog::GetDeviceName() const { return m_psd.hDevNames ? AfxDevNamesDevice(m_psd.hDevNames) : CString(); }

void CPageSetupDialog::GetMargins(RECT* margins, RECT* minMargins) const
{
    if (margins) *margins = m_psd.rtMargin;
    if (minMargins) *minMargins = m_psd.rtMinMargin;
}

INT_PTR CPageSetupDialog::DoModal()
{
    EnsureApp();
    // margins in millimetres for the toolkit
    bool metric = !(m_psd.Flags & PSD_INTHOUSANDTHSOFINCHES);
    // Units per millimetre: 100 for hundredths of a millimetre, about 39.37 for thousandths of an
    // inch. A margin of 2540 in the first or 1000 in the second is 25.4 mm.
    double perMm = metric ? 100.0 : 1000.0 / 25.4;
    QMarginsF mm(m_psd.rtMargin.left / perMm, m_psd.rtMargin.top / perMm, m_psd.rtMargin.right / perMm,
                 m_psd.rtMargin.bottom / perMm);
    CString device = GetDeviceName();
    QPrinter printer(QPrinter::HighResolution);
    if (device.IsEmpty() || device == kPdfPrinter) printer.setOutputFormat(QPrinter::PdfFormat);
    else printer.setPrinterName(QStr(device.str()));
    DEVMODEW mode;
    if (m_psd.hDevMode && GlobalSize(m_psd.hDevMode) >= sizeof(DEVMODEW)) std::memcpy(&mode, GlobalLock(m_psd.hDevMode), sizeof mode);
    // Letter is the only size told apart; any other paper becomes A4.
    printer.setPageSize(QPageSize(mode.dmPaperSize == DMPAPER_LETTER ? QPageSize::Letter : QPageSize::A4));
    printer.setPageOrientation(mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Without PSD_MARGINS the margins in m_psd are not applied and the printer's own are the
    // starting point.
    if (m_psd.Flags & PSD_MARGINS) printer.setPageMargins(mm, QPageLayout::Millimeter);

    // the toolkit's page picture draws no sample text, so the hook has nothing to suppress
    QMarginsF chosen;
    bool ok;
    if (CommonDialogHookRef()) {
        CommonDialogRequest r;
        r.kind = u"pagesetup";
        // Read back from the printer, so the hook sees the margins in effect even when none were
        // set above.
        QMarginsF shown = printer.pageLayout().margins(QPageLayout::Millimeter);
        r.initial = CString(U16(QStringLiteral("%1 %2 %3 %4").arg(shown.left()).arg(shown.top()).arg(shown.right()).arg(shown.bottom())));
        CommonDialogAnswer a;
        ok = CommonDialogHookRef()(r, a);
        chosen = shown;
        if (ok && !a.files.empty()) {
            QStringList v = QStr(a.files[0].str()).split(u' ', Qt::SkipEmptyParts);
            // The hook answers with left, top, right and bottom in millimetres, such as "10 10 15
            // 15". Any other number of parts keeps the margins shown.
            if (v.size() == 4) chosen = QMarginsF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
        }
    } else {
        QPageSetupDialog dlg(&printer, TopWidgetForOwner(m_pParent ? m_pParent->m_hWnd : nullptr));
        ok = dlg.exec() == QDialog::Accepted;
        chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    }
    // Cancelling returns before m_psd is touched, so the old settings remain.
    if (!ok) return IDCANCEL;
    // Back to the caller's units, rounded to the nearest: 10 mm is 393.7 thousandths of an inch
    // and becomes 394.
    m_psd.rtMargin = RECT{static_cast<LONG>(std::lround(chosen.left() * perMm)), static_cast<LONG>(std::lround(chosen.top() * perMm)),
                          static_cast<LONG>(std::lround(chosen.right() * perMm)), static_cast<LONG>(std::lround(chosen.bottom() * perMm))};
    // The full rectangle is the whole sheet, margins included and already turned for landscape: A4
    // upright gives 21000 by 29700 in hundredths of a millimetre.
    QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    m_psd.ptPaperSize = POINT{static_cast<LONG>(std::lround(paper.width() * perMm)), static_cast<LONG>(std::lround(paper.height() * perMm))};
    mode.dmOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The old block can go now, since its contents were copied into mode before the dialog ran.
    if (m_psd.hDevMode) GlobalFree(m_psd.hDevMode);
    m_psd.hDevMode = CopyBlock(&mode, sizeof mode);
    CString name = printer.outputFormat() == QPrinter::PdfFormat ? kPdfPrinter : CString(U16(printer.printerName()));
    if (m_psd.hDevNames) GlobalFree(m_psd.hDevNames);
    m_psd.hDevNames = AfxMakeDevNames(name);
    return IDOK;
}
