/*
 * Puts the link's questions on screen as modal dialogs. CLinkDialogs wraps a choice object in a
 * dialog; the button handlers pass each press to that object and end the dialog only when it
 * returns a result, which DoModal then hands back. The USB dialog also parses a bitmap resource,
 * shifts its controls down to make room and paints the picture above them. Calls that need a
 * window first check for the user-interface thread.
 */
#include "hardware/linkdialogs.h"

#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/hardware.h"

#include <cstring>

namespace {

// Reads byte by byte, so the position needs no alignment. The caller must make sure that four
// bytes exist from at: 28 00 00 00 in hex gives 40.
DWORD Le32(const std::vector<BYTE>& b, size_t at)
{
    return static_cast<DWORD>(b[at]) | (static_cast<DWORD>(b[at + 1]) << 8) | (static_cast<DWORD>(b[at + 2]) << 16) |
           (static_cast<DWORD>(b[at + 3]) << 24);
}
WORD Le16(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }

// A packed bitmap resource read into a header with its colour table, and where its bits start.
struct PackedDib
{
    std::vector<BYTE> info;  // BITMAPINFO with room for the colour table
    size_t bitsOffset = 0;
    int width = 0, height = 0;

    // Accepts uncompressed bitmaps whose header, colour table and rows all lie inside b. The
    // pixels are not copied, so b must be kept for painting, with bitsOffset counted from its
    // start.
    bool Read(const std::vector<BYTE>& b)
    {
        // The fixed offsets read below end at byte 36, so this check has to come first.
        if (b.size() < 40) return false;
        BITMAPINFOHEADER h;
        h.biSize = Le32(b, 0);
        h.biWidth = static_cast<LONG>(Le32(b, 4));
        h.biHeight = static_cast<LONG>(Le32(b, 8));
        h.biPlanes = Le16(b, 12);
        h.biBitCount = Le16(b, 14);
        h.biCompression = Le32(b, 16);
        h.biClrUsed = Le32(b, 32);
        if (h.biSize < 40 || h.biSize > b.size() || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > 4096 ||
            h.biHeight == 0 || h.biHeight > 4096 || h.biHeight < -4096)
            return false;
        if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
            return false;
        // A zero biClrUsed means a full table for the low depths: 4 bits give 16 colours, while 24
        // bits give none.
        const size_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
        if (colours > 256) return false;
        const size_t table = h.biSize;
        // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which round up to 8
        // units of 32 bits, or 32 bytes.
        const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        // A negative height marks a bitmap stored from the top row down; the sign stays in the
        // header and the row count is made positive.
        const size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
        bitsOffset = table + colours * 4;
        // The limits on size and depth above keep this product small, at most 16384 bytes by 4096
        // rows, so the comparison cannot wrap.
        if (bitsOffset + stride * rows > b.size()) return false;
        // The source header may be longer than 40 bytes, but in info the colours follow directly
        // after a plain BITMAPINFOHEADER, and biSize tells GDI where to find them.
        h.biSize = 40;
        // At least one colour entry is allocated, because BITMAPINFO itself includes one even when
        // the bitmap has no table.
        info.assign(sizeof(BITMAPINFOHEADER) + (colours ? colours : 1) * sizeof(RGBQUAD), 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader = h;
        for (size_t i = 0; i < colours; ++i) {
            RGBQUAD& q = bi->bmiColors[i];
            q.rgbBlue = b[table + i * 4];
            q.rgbGreen = b[table + i * 4 + 1];
            q.rgbRed = b[table + i * 4 + 2];
        }
        width = h.biWidth;
        height = static_cast<int>(rows);
        return true;
    }
};

}  // namespace

// ---- the USB connect failure ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUsbInitFailedDlg, CDialog)
ON_BN_CLICKED(IDC_LINK_REPEAT, OnRepeat)
ON_BN_CLICKED(IDC_LINK_SIMULATE, OnSimulate)
ON_WM_PAINT()
END_MESSAGE_MAP()

CUsbInitFailedDlg::CUsbInitFailedDlg(CUsbInitFailedChoice& choice, CWnd* parent)
    : CDialog(choice.DialogId(), parent), m_choice(choice)
{
}

CSize CUsbInitFailedDlg::GetPictureSize() const
{
    PackedDib dib;
    if (m_picture.empty() || !dib.Read(m_picture)) return CSize(0, 0);
    return CSize(dib.width, dib.height);
}

BOOL CUsbInitFailedDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PackedDib dib;
    // An unreadable picture is emptied here, so GetPictureSize reports 0 by 0, OnPaint draws
    // nothing and the dialog keeps the template's size.
    if (AfxFindUiResource(RT_BITMAP_ID, IDB_INTERFACE, m_picture) && dib.Read(m_picture)) MakeRoomForPicture();
    else m_picture.clear();
    SetDlgItemText(IDC_LINK_MESSAGE, m_choice.Message());
    if (CWnd* simulate = GetDlgItem(IDC_LINK_SIMULATE)) simulate->EnableWindow(m_choice.IsEnabled(IDSIMULATE));
    return TRUE;
}

void CUsbInitFailedDlg::MakeRoomForPicture()
{
    const int dy = GetPictureSize().cy;
    // Child rectangles arrive in screen coordinates while MoveWindow wants the parent's client
    // coordinates, hence the conversion before each move.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetNextWindow()) {
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        child->MoveWindow(r.left, r.top + dy, r.Width(), r.Height(), FALSE);
    }
    CRect frame;
    GetWindowRect(&frame);
    // The outer frame grows by the same dy as the controls moved, so the space below them stays as
    // it was.
    SetWindowPos(nullptr, 0, 0, frame.Width(), frame.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUsbInitFailedDlg::OnPaint()
{
    CPaintDC dc(this);
    PackedDib dib;
    // The bitmap is parsed again for each paint; m_picture must stay unchanged since loading
    // because the pixels are drawn straight from it.
    if (m_picture.empty() || !dib.Read(m_picture)) return;
    CRect client;
    // The picture sits against the right edge: a client width of 300 and a picture width of 120
    // put its left side at 180.
    GetClientRect(&client);
    ::SetDIBitsToDevice(dc.m_hDC, client.right - dib.width, 0, static_cast<DWORD>(dib.width),
                        static_cast<DWORD>(dib.height), 0, 0, 0, static_cast<UINT>(dib.height),
                        m_picture.data() + dib.bitsOffset, reinterpret_cast<const BITMAPINFO*>(dib.info.data()),
                        DIB_RGB_COLORS);
}

void CUsbInitFailedDlg::OnRepeat()
{
    if (auto r = m_choice.OnButton(IDREPEAT)) EndDialog(*r);
}

void CUsbInitFailedDlg::OnSimulate()
{
    if (auto r = m_choice.OnButton(IDSIMULATE)) EndDialog(*r);
}

// The base OnCancel is not called, so Escape and the close box do nothing when the choice offers
// no exit.
void CUsbInitFailedDlg::OnCancel()
{
    if (auto r = m_choice.OnCancel()) EndDialog(*r);
}

// ---- the server login -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSocketLoginDlg, CDialog)
ON_BN_CLICKED(IDC_LINK_REPEAT, OnRepeat)
ON_BN_CLICKED(IDC_LINK_SIMULATE, OnSimulate)
END_MESSAGE_MAP()

CSocketLoginDlg::CSocketLoginDlg(CSocketLoginChoice& choice, ILinkPrompts& prompts, CWnd* parent)
    : CDialog(CSocketLoginChoice::kDialogId, parent), m_choice(choice), m_prompts(prompts)
{
}

BOOL CSocketLoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_SERVER_ADDRESS, m_choice.GetAddress());
    SetDlgItemText(IDC_SERVER_PORT, CString::Formatted(u"%u", static_cast<UINT>(m_choice.GetPort())));
    for (int button : {IDSIMULATE, IDEXITPROGRAM})
        if (CWnd* b = GetDlgItem(button)) b->EnableWindow(m_choice.IsEnabled(button));
    return TRUE;
}

void CSocketLoginDlg::OnRepeat()
{
    CString address, port;
    GetDlgItemText(IDC_SERVER_ADDRESS, address);
    GetDlgItemText(IDC_SERVER_PORT, port);
    // On success the choice has already stored the new address and port, so the dialog can close
    // without copying anything back.
    if (auto r = m_choice.OnRepeat(address, port, m_prompts)) {
        EndDialog(*r);
        return;
    }
    // the field that was refused takes the focus with its text selected
    address.Trim();
    // OnRepeat tests the address before the port, so an empty trimmed address means that field was
    // refused, and otherwise it was the port.
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(address.IsEmpty() ? IDC_SERVER_ADDRESS : IDC_SERVER_PORT))) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}

void CSocketLoginDlg::OnSimulate()
{
    if (auto r = m_choice.OnButton(IDSIMULATE)) EndDialog(*r);
}

void CSocketLoginDlg::OnCancel()
{
    if (auto r = m_choice.OnCancel()) EndDialog(*r);
}

// ---- the prompter -----------------------------------------------------------------------------

int CLinkDialogs::MessageBox(const CString& text, UINT type) { return AfxMessageBox(text, type); }

int CLinkDialogs::RunUsbInitFailed(CUsbInitFailedChoice& choice)
{
    if (!IsUiThread()) return -1;
    CUsbInitFailedDlg dlg(choice);
    return static_cast<int>(dlg.DoModal());
}

// Passes itself as the prompter, so complaints about the fields appear through the same object
// that runs the dialog. Off the user-interface thread the result is -1, which AskServerLogin turns
// into IDEXITPROGRAM.
int CLinkDialogs::RunServerLogin(CSocketLoginChoice& choice)
{
    if (!IsUiThread()) return -1;
    CSocketLoginDlg dlg(choice, *this);
    return static_cast<int>(dlg.DoModal());
}

void CLinkDialogs::EnableMainWindow()
{
    if (!IsUiThread()) return;
    if (CWnd* main = AfxGetMainWnd()) main->EnableWindow(TRUE);
}

void CLinkDialogs::BeginWaitCursor()
{
    // the cursor belongs to the interface thread; a link opened elsewhere shows none
    if (!IsUiThread()) return;
    // The count changes on the interface thread alone, so it needs no lock.
    ++m_waitDepth;
    m_cursor.BeginWaitCursor();
}

void CLinkDialogs::EndWaitCursor()
{
    // An end without a counted begin is dropped, which keeps the depth from going below zero.
    if (!IsUiThread() || m_waitDepth == 0) return;
    --m_waitDepth;
    m_cursor.EndWaitCursor();
}
