/*
 * Runs a font page in which the chosen font decides which styles and sizes are listed, and these
 * together decide the sample. OnInitDialog attaches the three combo boxes and fills the font list
 * by enumeration; a second enumeration, over the chosen family, fills the other two. User changes
 * arrive in OnCommand, which updates the page's state (m_style, m_strSize, m_color and the two
 * flags in m_lf) and rebuilds the lists or just the sample font. The remaining fields of m_lf are
 * written back when the page's data is saved. List items carry their meaning as item data: a font
 * record, a LOGFONT height or a style value.
 */
#include "framework/fontproppage.h"

#include "framework/colorcontrol.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/resources/resources.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/menu.h"
#include "platform/mfc/ui/msgmap.h"
#include "platform/win32/kernel.h"
#include "resources/praxium/ids/framework_pickers.h"

#include <cwctype>

namespace {

const int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48};

CString FaceOf(const LOGFONT& lf)
{
    // The length is bounded by the array size, so a name that fills the array without a terminator
    // is still read correctly.
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return CString(lf.lfFaceName, n);
}

// The text as a whole decimal number, or 0.
int IntegerOf(const CString& text)
{
    // Outer spaces are ignored, but a sign, a decimal point or a letter gives 0: " 12 " is 12,
    // while "12.5" is 0. The limit of 100000 also keeps the sum from overflowing on long digit
    // strings.
    CString t = text;
    t.Trim();
    if (t.IsEmpty()) return 0;
    long long v = 0;
    for (int i = 0; i < t.GetLength(); ++i) {
        char16_t c = t[i];
        if (c < u'0' || c > u'9') return 0;
        v = v * 10 + (c - u'0');
        if (v > 100000) return 0;
    }
    return static_cast<int>(v);
}

}  // namespace

// ---- font names ------------------------------------------------------------------------------

CKTFontComboBox::CKTFontComboBox()
{
    if (m_picture.LoadResourceBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_TRUETYPE))) {
        CDC dc;
        if (dc.CreateCompatibleDC(nullptr)) {
            // The top-left pixel supplies the colour that DrawItem leaves transparent. The old
            // bitmap goes back in afterwards because a bitmap can be selected into only one device
            // context at a time, and DrawItem selects this one again.
            CBitmap* old = dc.SelectObject(&m_picture);
            m_maskColor = dc.GetPixel(0, 0);
            dc.SelectObject(old);
        }
    }
}

CKTFontComboBox::~CKTFontComboBox() = default;

int CKTFontComboBox::AddFont(const LOGFONT& lf, DWORD fontType)
{
    CString name = FaceOf(lf);
    // Enumeration can report one family several times, once for each character set. The first
    // report wins and the later ones are dropped.
    if (FindStringExact(-1, name) >= 0) return -1;
    int at = AddString(name);
    if (at < 0) return -1;
    // Each record is allocated separately, so its address stays the same when the vector grows.
    // The list items hold these raw pointers.
    m_records.push_back(std::make_unique<Record>(Record{fontType, lf}));
    SetItemDataPtr(at, m_records.back().get());
    return at;
}

void CKTFontComboBox::ResetContent()
{
    // The items go first because their data points into the records.
    CComboBox::ResetContent();
    m_records.clear();
}

int CKTFontComboBox::ResolveIndex(int index) const
{
    // An explicit index outside the list gives -1 and does not fall back to the selection; the
    // fallbacks serve negative indexes only.
    if (index >= 0) return index < GetCount() ? index : -1;
    int sel = GetCurSel();
    if (sel >= 0) return sel;
    CString text;
    GetWindowText(text);
    // While the user types there may be no selection. The search is by prefix, so "Ari" can
    // already resolve to "Arial".
    int k = text.IsEmpty() ? -1 : FindString(-1, text);
    if (k >= 0) return k;
    return GetCount() > 0 ? 0 : -1;
}

const CKTFontComboBox::Record* CKTFontComboBox::RecordAt(int index) const
{
    int k = ResolveIndex(index);
    // ResolveIndex has already limited k to existing items. The callers turn a null record into
    // type 0 or an empty LOGFONT.
    return k < 0 ? nullptr : static_cast<const Record*>(GetItemDataPtr(k));
}

DWORD CKTFontComboBox::GetFontType(int index) const
{
    const Record* r = RecordAt(index);
    return r ? r->fontType : 0;
}

LOGFONT CKTFontComboBox::GetLogFont(int index) const
{
    const Record* r = RecordAt(index);
    return r ? r->lf : LOGFONT{};
}

void CKTFontComboBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    // 14 pixels leave one free above and below the 12-pixel-high picture.
    mis->itemHeight = std::max<UINT>(mis->itemHeight, 14);
}

void CKTFontComboBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    // An item id of -1 means there is no item to draw, as in an empty list.
    if (!dc || static_cast<int>(dis->itemID) < 0) return;
    CRect r(dis->rcItem);
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&r, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc->SetTextColor(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);
    // Margins are measured in dialog units so that they follow the dialog's font. If two units map
    // to 4 pixels, the picture starts at 2 and the name at 4 + 20 = 24. Without a parent the
    // rectangle stays at 2 pixels.
    CRect units(0, 0, 2, 0);
    if (CWnd* parent = GetParent()) ::MapDialogRect(parent->m_hWnd, &units);
    int oneUnit = std::max(1, static_cast<int>(units.right / 2));
    CString name;
    GetLBText(static_cast<int>(dis->itemID), name);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    // The 20 pixels for the picture are reserved whether or not it is drawn, which keeps all names
    // in one column.
    dc->TextOut(r.left + units.right + 20, r.top + (r.Height() - tm.tmHeight) / 2, name);
    auto* rec = reinterpret_cast<const Record*>(dis->itemData);
    if (rec && (rec->fontType & TRUETYPE_FONTTYPE) && m_picture.GetSafeHandle()) {
        CDC mem;
        if (mem.CreateCompatibleDC(dc)) {
            CBitmap* old = mem.SelectObject(const_cast<CDib*>(&m_picture));
            ::TransparentBlt(dc->m_hDC, r.left + oneUnit, r.top + (r.Height() - 12) / 2, 20, 12, mem.m_hDC, 0, 0, 20, 12,
                             m_maskColor);
            mem.SelectObject(old);
        }
    }
    if (dis->itemState & ODS_FOCUS) dc->DrawFocusRect(&r);
}

// ---- sizes -----------------------------------------------------------------------------------

int CKTSizeComboBox::AddSize(int points, LONG height)
{
    if (height == 0) height = CKTFontPropPage::HeightOfPoints(points, m_dpi);
    // Duplicates are recognised by height, not by points, so several faces of one raster size give
    // a single entry.
    const int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (static_cast<LONG>(GetItemData(i)) == height) return -1;
    int at = n;
    for (int i = 0; i < n; ++i) {
        LONG h = static_cast<LONG>(GetItemData(i));
        // Keeps the list in ascending size. Negative heights grow downwards: adding -12 to a list
        // of -11 and -13 stops at -13 and inserts at index 1. Positive heights are compared the
        // other way round.
        if ((height < 0 && h < height) || (height >= 0 && h > height)) {
            at = i;
            break;
        }
    }
    CString text;
    text.Format(u"%d", points);
    at = InsertString(at, text);
    if (at >= 0) SetItemData(at, static_cast<DWORD_PTR>(static_cast<LONG_PTR>(height)));
    return at;
}

LONG CKTSizeComboBox::GetHeight(int index) const
{
    const int n = GetCount();
    int k = index;
    if (k < 0) {
        k = GetCurSel();
        if (k < 0) {
            CString text;
            GetWindowText(text);
            // The order matters: a list item that begins with the typed text wins over reading the
            // text as a number. With the standard sizes "13" matches no item, so at 96 dpi it
            // becomes a height of -17.
            k = text.IsEmpty() ? -1 : FindString(-1, text);
            if (k < 0) {
                int points = IntegerOf(text);
                if (points != 0) return CKTFontPropPage::HeightOfPoints(points, m_dpi);
                k = 0;
            }
        }
    }
    // Also catches the fallback to item 0 when the list is empty; the height is then 0.
    if (k < 0 || k >= n) return 0;
    return static_cast<LONG>(static_cast<LONG_PTR>(GetItemData(k)));
}

// ---- the page --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKTFontPropPage, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CKTFontPropPage::CKTFontPropPage(UINT templateId, bool trueTypeOnly)
    : CPropertyPage(templateId), m_bTrueTypeOnly(trueTypeOnly)
{
    m_strSample.LoadString(IDS_FONT_SAMPLE);
}

// A point is 1/72 inch. The negative sign tells the font mapper to match the character height
// without internal leading. At 96 dpi, 10 points are 13.33 pixels, rounded to -13, and
// PointsOfHeight turns -13 back into 10.
LONG CKTFontPropPage::HeightOfPoints(int points, int dpi) { return -win32::MulDiv(dpi, points, 72); }

int CKTFontPropPage::PointsOfHeight(LONG height, int dpi) { return -win32::MulDiv(72, static_cast<int>(height), dpi); }

DWORD CKTFontPropPage::StyleOf(const LOGFONT& lf)
{
    // Bold italic (0x21) is the italic bit (0x01) plus the bold bit (0x20), so testing a single
    // bit also works for the combined style. Regular has a bit of its own (0x40).
    if (lf.lfWeight < FW_BOLD) return lf.lfItalic ? STYLE_ITALIC : STYLE_REGULAR;
    return lf.lfItalic ? STYLE_BOLD_ITALIC : STYLE_BOLD;
}

BOOL CKTFontPropPage::OnInitDialog()
{
    {
        CClientDC screen(nullptr);
        m_dpi = screen.GetDeviceCaps(LOGPIXELSY);
        if (m_dpi <= 0) m_dpi = 96;
    }
    // The size box converts points by itself and needs the same resolution as the page, before any
    // size is added.
    m_sizeBox.m_dpi = m_dpi;
    // The boxes must be attached before the base call, because that runs DoDataExchange, which
    // already uses the style box.
    m_fontBox.SubclassDlgItem(IDC_FONT_NAME, this);
    m_styleBox.SubclassDlgItem(IDC_FONT_STYLE, this);
    m_sizeBox.SubclassDlgItem(IDC_FONT_SIZE, this);
    CPropertyPage::OnInitDialog();
    // Has to follow the base call: the style list is still empty during that first data exchange,
    // which therefore resets m_style to regular. Here the style is taken from the caller's font
    // again, before FillFonts selects by it.
    m_style = StyleOf(m_lf);
    FillFonts();
    return TRUE;
}

void CKTFontPropPage::FillFonts()
{
    m_fontBox.ResetContent();
    CClientDC screen(nullptr);
    // An empty face name with the default character set asks for the fonts of all families and
    // character sets.
    LOGFONT filter{};
    filter.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(screen.m_hDC, &filter, &CKTFontPropPage::EnumFamily, reinterpret_cast<LPARAM>(this), 0);
    // With no font to offer, the controls are disabled and no sample font is created, so
    // DrawSample later returns at once.
    if (m_fontBox.GetCount() == 0) {
        for (int id : {IDC_FONT_NAME, IDC_FONT_STYLE, IDC_FONT_SIZE, IDC_FONT_STRIKEOUT, IDC_FONT_UNDERLINE})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        return;
    }
    CString face = FaceOf(m_lf);
    int k = face.IsEmpty() ? -1 : m_fontBox.FindString(-1, face);
    m_fontBox.SetCurSel(k >= 0 ? k : 0);
    // Must be set before the lists are built, since ListStylesAndSizes selects the size by this
    // text. That call is made directly because SetCurSel sends no change notification.
    m_strSize.Format(u"%d", PointsOfHeight(m_lf.lfHeight, m_dpi));
    ListStylesAndSizes();
}

int CKTFontPropPage::EnumFamily(const LOGFONT* lf, const TEXTMETRIC*, DWORD type, LPARAM param)
{
    auto* page = reinterpret_cast<CKTFontPropPage*>(param);
    if (!page->m_bTrueTypeOnly || (type & TRUETYPE_FONTTYPE)) page->m_fontBox.AddFont(*lf, type);
    // A non-zero result continues the enumeration, also for fonts that were filtered out.
    return 1;
}

int CKTFontPropPage::EnumFace(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD type, LPARAM param)
{
    reinterpret_cast<CKTFontPropPage*>(param)->OnFontFace(*lf, *tm, type);
    return 1;
}

void CKTFontPropPage::OnFontFace(const LOGFONT& lf, const TEXTMETRIC& tm, DWORD type)
{
    if (type & TRUETYPE_FONTTYPE) {
        // The metrics describe the face itself. One that is both bold and italic sets both bits,
        // and what StyleOf reads from the LOGFONT is added below.
        bool bold = tm.tmWeight >= FW_BOLD, italic = tm.tmItalic != 0;
        if (!bold && !italic) m_available |= STYLE_REGULAR;
        if (italic) m_available |= STYLE_ITALIC;
        if (bold) m_available |= STYLE_BOLD;
    } else if (type & RASTER_FONTTYPE) {
        // A raster font exists only in fixed sizes, so its own heights are listed. For example, a
        // cell of 16 pixels with 3 of internal leading gives 13, shown at 96 dpi as 10 points.
        LONG charHeight = tm.tmHeight - tm.tmInternalLeading;
        m_sizeBox.AddSize(win32::MulDiv(static_cast<int>(charHeight), 72, m_dpi), charHeight);
    }
    m_available |= StyleOf(lf);
}

void CKTFontPropPage::ListStylesAndSizes()
{
    m_sizeBox.ResetContent();
    m_styleBox.ResetContent();
    // Cleared before the enumeration because OnFontFace only adds bits; otherwise styles of the
    // previous font would remain.
    m_available = 0;
    LOGFONT chosen = m_fontBox.GetLogFont(-1);
    DWORD type = m_fontBox.GetFontType(-1);
    LOGFONT filter{};
    filter.lfCharSet = DEFAULT_CHARSET;
    // Naming the family makes the enumeration report its individual faces instead of all families.
    std::copy(std::begin(chosen.lfFaceName), std::end(chosen.lfFaceName), filter.lfFaceName);
    CClientDC screen(nullptr);
    ::EnumFontFamiliesExW(screen.m_hDC, &filter, &CKTFontPropPage::EnumFace, reinterpret_cast<LPARAM>(this), 0);
    // Fonts that are not raster fonts scale, so they get the standard sizes. Raster fonts keep
    // just the sizes collected by OnFontFace.
    if (!(type & RASTER_FONTTYPE))
        for (int pt : kStandardSizes) m_sizeBox.AddSize(pt, 0);

    // A regular face is enough for all four styles, since the system can embolden and slant it.
    // Without one, a family that has only bold faces offers bold and bold italic, and one with
    // only italic faces offers italic and bold italic.
    const bool regular = (m_available & STYLE_REGULAR) != 0;
    const bool bold = regular || (m_available & STYLE_BOLD);
    const bool italic = regular || (m_available & STYLE_ITALIC);
    const bool boldItalic = regular || (m_available & (STYLE_BOLD | STYLE_ITALIC));
    struct Offer
    {
        bool offered;
        UINT text;
        DWORD style;
    };
    for (const Offer& o : {Offer{regular, IDS_FONT_STYLE_REGULAR, STYLE_REGULAR}, Offer{bold, IDS_FONT_STYLE_BOLD, STYLE_BOLD},
                           Offer{italic, IDS_FONT_STYLE_ITALIC, STYLE_ITALIC},
                           Offer{boldItalic, IDS_FONT_STYLE_BOLD_ITALIC, STYLE_BOLD_ITALIC}}) {
        if (!o.offered) continue;
        CString name;
        name.LoadString(o.text);
        int at = m_styleBox.AddString(name);
        if (at >= 0) m_styleBox.SetItemData(at, o.style);
    }

    int size = m_sizeBox.FindStringExact(-1, m_strSize);
    if (size < 0) {
        // Clearing the selection also empties the edit field, so the text is put back afterwards.
        // A size the new font does not list thus survives the change of font, and GetHeight works
        // from the text.
        m_sizeBox.SetCurSel(-1);
        m_sizeBox.SetWindowText(m_strSize);
    } else {
        m_sizeBox.SetCurSel(size);
    }

    int style = -1;
    // The style chosen before is looked up by its value, so it survives a change of font when the
    // new list offers it.
    for (int i = 0; i < m_styleBox.GetCount(); ++i)
        if (m_styleBox.GetItemData(i) == m_style) style = i;
    if (style < 0) {
        style = 0;
        m_style = STYLE_REGULAR;
    }
    m_styleBox.SetCurSel(style);
    UpdateSample();
}

CRect CKTFontPropPage::GetSampleRect() const
{
    CRect r(0, 0, 0, 0);
    // A control in the template marks the sample's place. Its rectangle comes in screen
    // coordinates and is converted to the page's; without the control the result is an empty
    // rectangle.
    if (CWnd* place = GetDlgItem(IDC_FONT_SAMPLE)) {
        place->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CKTFontPropPage::UpdateSample()
{
    // Starts from the family's enumerated LOGFONT, which keeps its character set and pitch, and
    // replaces what the user can choose.
    LOGFONT lf = m_fontBox.GetLogFont(-1);
    lf.lfHeight = m_sizeBox.GetHeight(-1);
    // The enumerated width belongs to another height. Zero lets the font mapper choose the width
    // that suits the new one.
    lf.lfWidth = 0;
    lf.lfItalic = (m_style & STYLE_ITALIC) ? 1 : 0;
    lf.lfWeight = (m_style & STYLE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfStrikeOut = m_lf.lfStrikeOut;
    lf.lfUnderline = m_lf.lfUnderline;
    // The wrapper must give up its old font before it can hold a new one.
    m_sampleFont.DeleteObject();
    m_sampleFont.CreateFontIndirect(&lf);
    CRect r = GetSampleRect();
    // UpdateWindow paints the invalidated area at once, so the sample follows the input without
    // waiting for the message queue.
    InvalidateRect(&r);
    UpdateWindow();
}

void CKTFontPropPage::OnPaint()
{
    CPaintDC dc(this);
    DrawSample(&dc);
}

void CKTFontPropPage::DrawSample(CDC* dc)
{
    if (!m_sampleFont.GetSafeHandle()) return;
    CRect r = GetSampleRect();
    // The saved state brings back the clipping, colours and alignment, and also takes the sample
    // font out of the context, so that UpdateSample can delete it later.
    int saved = dc->SaveDC();
    dc->IntersectClipRect(&r);
    dc->SelectObject(&m_sampleFont);
    dc->SetTextColor(m_color);
    dc->SetBkMode(TRANSPARENT);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    CSize extent = dc->GetTextExtent(m_strSample);
    // Text that fits is centred; wider text starts at the left edge, so that its beginning stays
    // visible and the clip cuts off the end.
    int x = extent.cx < r.Width() ? r.left + (r.Width() - extent.cx) / 2 : r.left;
    // Centres the part above the baseline, not the whole cell. With a height of 40, an ascent of
    // 20 and 4 of internal leading, visible is 16 and the baseline lies at 28, which leaves 12
    // pixels above and below. The minimum keeps the baseline inside the rectangle.
    int visible = tm.tmAscent - tm.tmInternalLeading;
    int baseline = std::min<int>(r.top + (r.Height() + visible) / 2, r.bottom);
    dc->SetTextAlign(TA_LEFT | TA_BASELINE);
    dc->TextOut(x, baseline, m_strSample);
    dc->RestoreDC(saved);
}

void CKTFontPropPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    // The colour control is optional in the template; the exchange is skipped in both directions
    // when it is absent.
    const bool hasColor = GetDlgItem(IDC_FONT_COLOR) != nullptr;
    if (!dx->m_bSaveAndValidate) {
        CheckDlgButton(IDC_FONT_STRIKEOUT, m_lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_FONT_UNDERLINE, m_lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
        int style = -1;
        for (int i = 0; i < m_styleBox.GetCount(); ++i)
            if (m_styleBox.GetItemData(i) == m_style) style = i;
        if (style < 0) {
            style = 0;
            m_style = STYLE_REGULAR;
        }
        m_styleBox.SetCurSel(style);
        if (hasColor) DDX_ColorControl(dx, IDC_FONT_COLOR, m_color);
        return;
    }
    // the face field holds 31 characters and its terminator
    CString face;
    m_fontBox.GetWindowText(face);
    // The name is taken from the edit field, so one that is not in the list is saved as typed.
    // Cutting it to 31 characters and clearing the array first guarantees the terminator and
    // leaves nothing of a longer old name.
    face = face.Left(LF_FACESIZE - 1);
    std::fill(std::begin(m_lf.lfFaceName), std::end(m_lf.lfFaceName), u'\0');
    for (int i = 0; i < face.GetLength(); ++i) m_lf.lfFaceName[i] = face[i];
    m_lf.lfHeight = m_sizeBox.GetHeight(-1);
    if (m_style & STYLE_REGULAR) m_lf.lfWeight = FW_NORMAL;
    else if (m_style & STYLE_BOLD) m_lf.lfWeight = FW_BOLD;
    m_lf.lfItalic = (m_style & STYLE_ITALIC) ? 1 : 0;
    m_lf.lfUnderline = IsDlgButtonChecked(IDC_FONT_UNDERLINE) == BST_CHECKED ? 1 : 0;
    m_lf.lfStrikeOut = IsDlgButtonChecked(IDC_FONT_STRIKEOUT) == BST_CHECKED ? 1 : 0;
    if (hasColor) DDX_ColorControl(dx, IDC_FONT_COLOR, m_color);
}

BOOL CKTFontPropPage::OnCommand(WPARAM wp, LPARAM lp)
{
    const WORD id = LOWORD(wp), code = HIWORD(wp);
    // Selects the item that equals the typed text and returns its index, or -1 with the text left
    // alone. SetCurSel marks the whole edit text, so SetEditSel removes the marking; otherwise the
    // next key would replace what was typed.
    auto takeExact = [](CComboBox& box) {
        CString text;
        box.GetWindowText(text);
        int k = box.FindStringExact(-1, text);
        if (k >= 0) {
            box.SetCurSel(k);
            box.SetEditSel(-1, -1);
        }
        return k;
    };
    switch (id) {
    case IDC_FONT_NAME:
        if (code == CBN_EDITCHANGE) {
            // The lists are rebuilt only once the typed text is a complete font name, not at each
            // prefix.
            if (takeExact(m_fontBox) >= 0) ListStylesAndSizes();
            return TRUE;
        }
        if (code == CBN_SELCHANGE) {
            ListStylesAndSizes();
            return TRUE;
        }
        break;
    case IDC_FONT_SIZE:
        if (code == CBN_EDITCHANGE) {
            m_sizeBox.GetWindowText(m_strSize);
            if (takeExact(m_sizeBox) >= 0) UpdateSample();
            return TRUE;
        }
        if (code == CBN_SELCHANGE) {
            int k = m_sizeBox.GetCurSel();
            // When this notification arrives the edit field still shows the old text, so the new
            // size is read from the list item.
            if (k >= 0) m_sizeBox.GetLBText(k, m_strSize);
            UpdateSample();
            return TRUE;
        }
        break;
    case IDC_FONT_STYLE:
        if (code == CBN_SELCHANGE) {
            int k = m_styleBox.GetCurSel();
            if (k >= 0) m_style = static_cast<DWORD>(m_styleBox.GetItemData(k));
            UpdateSample();
            return TRUE;
        }
        if (code == CBN_EDITUPDATE) {
            int k = takeExact(m_styleBox);
            if (k >= 0) m_style = static_cast<DWORD>(m_styleBox.GetItemData(k));
            UpdateSample();
            return TRUE;
        }
        break;
    case IDC_FONT_STRIKEOUT:
    case IDC_FONT_UNDERLINE:
        if (code == BN_CLICKED) {
            BYTE on = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
            (id == IDC_FONT_STRIKEOUT ? m_lf.lfStrikeOut : m_lf.lfUnderline) = on;
            UpdateSample();
            return TRUE;
        }
        break;
    case IDC_FONT_COLOR:
        if (code == 1) {
            if (CWnd* c = GetDlgItem(IDC_FONT_COLOR))
                m_color = static_cast<COLORREF>(c->SendMessage(CCM_GETCOLOR));
            UpdateSample();
            return TRUE;
        }
        break;
    case IDC_FONT_COLOR_BUTTON:
        if (code == BN_CLICKED) {
            // The dialog opens with the current colour preset. A changed colour is also sent to
            // the colour control, if there is one, so that both show the same value.
            CColorDialog dlg(m_color, CC_RGBINIT | CC_FULLOPEN, this);
            if (dlg.DoModal() == IDOK && dlg.GetColor() != m_color) {
                m_color = dlg.GetColor();
                if (CWnd* c = GetDlgItem(IDC_FONT_COLOR)) c->SendMessage(CCM_SETCOLOR, 0, static_cast<LPARAM>(m_color));
            }
            UpdateSample();
            return TRUE;
        }
        break;
    }
    return CPropertyPage::OnCommand(wp, lp);
}
