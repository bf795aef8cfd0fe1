// The framework's dialog object and data exchange.
#include "platform/mfc/ui/dialog.h"

#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/mfc/ui/qt/core.h"

#include "platform/win32/runtimelocale.h"

#include <QWidget>

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace mfcui;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT id, CWnd* parent) : m_nIDHelp(id), m_nIDTemplate(id), m_pParentWnd(parent) {}
CDialog::CDialog(LPCTSTR, CWnd* parent) : m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    // IsWindow guards against a handle whose window has already gone.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

bool CDialog::LoadTemplate()
{
    // Bytes already held win over the id, which is how a template given to InitModalIndirect gets
    // used without any resource lookup.
    if (!m_template.empty()) return true;
    if (!m_nIDTemplate) return false;
    return AfxFindUiResource(RT_DIALOG_ID, m_nIDTemplate, m_template);
}

static HWND OwnerFor(CWnd* parent)
{
    if (parent && parent->m_hWnd) return parent->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

BOOL CDialog::CreateIndirect(const std::vector<BYTE>& tmpl, CWnd* parent)
{
    if (parent) m_pParentWnd = parent;
    // The hook ties the next window created to this object, so messages sent during creation,
    // WM_INITDIALOG among them, already arrive here. It must be removed again straight after the
    // call.
    AfxHookWindowCreate(this);
    HWND h = ::AfxCreateDialogIndirect(tmpl, OwnerFor(m_pParentWnd), nullptr, 0);
    AfxUnhookWindowCreate();
    if (!h) {
        // A creation that failed halfway may have left the handle of a dead window here.
        if (m_hWnd && !::IsWindow(m_hWnd)) m_hWnd = nullptr;
        return FALSE;
    }
    // Success also requires that the hook attached this very window to the object.
    return m_hWnd == h;
}

BOOL CDialog::Create(UINT id, CWnd* parent)
{
    m_nIDTemplate = id;
    if (!m_nIDHelp) m_nIDHelp = id;
    // Without this, LoadTemplate would return at once with the bytes of an earlier template and
    // ignore the new id.
    m_template.clear();
    if (!LoadTemplate()) return FALSE;
    return CreateIndirect(m_template, parent);
}

BOOL CDialog::InitModalIndirect(const std::vector<BYTE>& tmpl, CWnd* parent)
{
    m_template = tmpl;
    if (parent) m_pParentWnd = parent;
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    if (!LoadTemplate()) {
        fprintf(stderr, "dialog: template %u not found\n", m_nIDTemplate);
        return -1;
    }
    m_modal = true;
    if (!CreateIndirect(m_template, m_pParentWnd)) {
        m_modal = false;
        return -1;
    }
    // The handle is copied because the cleanup below has to test and destroy this window whatever
    // has happened to m_hWnd while the loop ran.
    HWND h = m_hWnd;
    // a dialog ended while it initialised is never shown
    Window* created = W(h);
    const bool endedEarly = created && created->dlg && created->dlg->ended;
    // the owner takes no input while the dialog runs, its accelerators included
    HWND owner = created ? created->owner : nullptr;
    // An owner that is already disabled is left alone, so closing this dialog does not enable a
    // window that something else had disabled.
    const bool holdOwner = !endedEarly && owner && ::IsWindowEnabled(owner);
    if (holdOwner) HoldOwnerForModal(owner, TRUE);
    if (created && !endedEarly) {
        if (created->host->isVisible()) created->host->hide();  // modality takes effect when shown
        created->host->setWindowModality(Qt::ApplicationModal);
        ::ShowWindow(h, SW_SHOWNORMAL);
    }
    // No loop runs for a dialog that ended early, so its result comes from the window's own dialog
    // record. If OnInitDialog calls EndDialog(IDCANCEL), DoModal returns 2 without showing
    // anything.
    int result = endedEarly ? static_cast<int>(created->dlg->result) : RunModalLoop(0);
    m_modal = false;
    // enabled again before the dialog goes, so that the activation returns to it
    if (holdOwner && ::IsWindow(owner)) HoldOwnerForModal(owner, FALSE);
    // The window outlives the modal loop so that handlers and exchanges could still use its
    // controls; it is hidden and destroyed only here, unless it has already gone.
    if (::IsWindow(h)) {
        ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        ::DestroyWindow(h);
    }
    m_hWnd = nullptr;
    if (CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd())
        if (owner->m_hWnd) ::SetActiveWindow(owner->m_hWnd);
    return result;
}

void CDialog::EndDialog(int result)
{
    // The loop is ended only if one is running. During WM_INITDIALOG none is, and then the call to
    // ::EndDialog below is what leaves the result for DoModal to find.
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
    ::EndDialog(m_hWnd, result);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog()
{
    // Fills the controls from the members, so an override should set member values before calling
    // this and touch the controls afterwards.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // Failed validation has already told the user and moved the focus, so the dialog simply stays
    // open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Only the keyboard messages in this range are offered to the dialog keys such as Tab, Enter
    // and Escape; everything else goes straight to the base class.
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSCHAR && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// With a last argument of 0, WM_NEXTDLGCTL takes the one before it as a direction: 0 for the next
// control, 1 for the previous. With a nonzero last argument, as in GotoDlgCtrl, it takes a control
// handle instead.
void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* c)
{
    if (c) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c->m_hWnd), 1);
}
void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT r) const { ::MapDialogRect(m_hWnd, r); }

// ---- data exchange ---------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!h) {
        fprintf(stderr, "data exchange: no control %d in the dialog\n", id);
        AfxThrowNotSupportedException();
    }
    // Remembered so that Fail, and validators that are given no control id, know which control was
    // exchanged last.
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND h = PrepareCtrl(id);
    // Has to follow PrepareCtrl, which resets this flag.
    m_bEditLastControl = TRUE;
    return h;
}

// Every path out of here throws, so the rest of the exchange is abandoned. The focus moves only
// when saving, and an edit field gets all its text selected so that typing replaces the bad entry.
void CDataExchange::Fail()
{
    if (!m_bSaveAndValidate) AfxThrowUserException();
    HWND h = m_idLastControl ? ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl)) : nullptr;
    if (h) {
        ::SetFocus(h);
        if (m_bEditLastControl) ::SendMessage(h, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

// Does not return normally, because Fail throws. The callers depend on that: they store the value
// right after the check without an else. The message comes first, so the focus is set after the
// box has closed.
static void Complain(CDataExchange* dx, LPCTSTR text)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

static CString Range(const CString& fmt, const CString& a, const CString& b)
{
    CString s = fmt;
    s.Replace(u"%1", a);
    s.Replace(u"%2", b);
    return s;
}

static CString TextOf(HWND h) { return GetWindowTextString(h); }

// The whole trimmed text must be a number: "12" passes, while "12a" stops at the "a" and fails, as
// do empty text and values too large for long long. Without allowSign any leading minus is
// refused, even "-0".
static bool ParseLong(const CString& text, long long& out, bool allowSign)
{
    CString t = text;
    t.Trim();
    std::string a = t.ToUtf8();
    if (a.empty()) return false;
    if (!allowSign && a[0] == '-') return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    out = std::strtoll(a.c_str(), &end, 10);
    return end && !*end && errno != ERANGE;
}

// Numbers in dialogs are typed and shown with the run-time decimal separator.
static bool ParseDouble(const CString& text, double& out)
{
    CString t = text;
    t.Trim();
    std::string a = win32::DelocalizeDecimal(std::u16string_view(t));
    // The character check keeps out forms that strtod would accept, such as "inf", "nan" and the
    // hexadecimal "0x10".
    if (a.empty() || a.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    // The text now uses a point as separator, so it is parsed in the C locale whatever the process
    // locale is. The locale object is created once and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    errno = 0;
    out = strtod_l(a.c_str(), &end, cLocale);
    return end && !*end && errno != ERANGE && std::isfinite(out);
}

static CString LocalNumber(const char16_t* fmt, double v)
{
    return CString(win32::LocalizeDecimal(std::u16string_view(CString::Formatted(fmt, v))));
}

// Text is parsed as long long and then checked against the limits of T, so 300 typed for a BYTE
// parses but is refused because it exceeds 255. The value is assigned only after both checks, so a
// refused entry leaves it unchanged.
template <class T>
static void TextInteger(CDataExchange* dx, int id, T& value, bool isSigned)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long v = 0;
        bool ok = ParseLong(TextOf(h), v, isSigned) && v >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                  v <= static_cast<long long>(std::numeric_limits<T>::max());
        if (!ok) Complain(dx, isSigned ? u"Please enter an integer." : u"Please enter a positive integer.");
        value = static_cast<T>(v);
    } else {
        // The widening casts let one format serve each type, and make a BYTE appear as a number
        // rather than a character.
        CString s = isSigned ? CString::Formatted(u"%lld", static_cast<long long>(value))
                             : CString::Formatted(u"%llu", static_cast<unsigned long long>(value));
        ::SetWindowText(h, s);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& v) { TextInteger(dx, id, v, true); }
void DDX_Text(CDataExchange* dx, int id, UINT& v) { TextInteger(dx, id, v, false); }
void DDX_Text(CDataExchange* dx, int id, long& v) { TextInteger(dx, id, v, true); }
void DDX_Text(CDataExchange* dx, int id, short& v) { TextInteger(dx, id, v, true); }
void DDX_Text(CDataExchange* dx, int id, BYTE& v) { TextInteger(dx, id, v, false); }

void DDX_Text(CDataExchange* dx, int id, CString& v)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) v = TextOf(h);
    else ::SetWindowText(h, v);
}

// Fifteen significant digits keep 0.1 showing as 0.1, where seventeen would give
// 0.10000000000000001. Parsing goes into a local, so a refused entry leaves v as it was.
void DDX_Text(CDataExchange* dx, int id, double& v)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double d;
        if (!ParseDouble(TextOf(h), d)) Complain(dx, u"Please enter a number.");
        v = d;
    } else {
        ::SetWindowText(h, LocalNumber(u"%.15g", v));
    }
}

void DDX_Text(CDataExchange* dx, int id, float& v)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double d;
        // The limit is just about the largest float, so the cast below cannot overflow: 1e39 is a
        // good double but is refused here.
        if (!ParseDouble(TextOf(h), d) || std::fabs(d) > 3.402823466e38) Complain(dx, u"Please enter a number.");
        v = static_cast<float>(d);
    } else {
        ::SetWindowText(h, LocalNumber(u"%.7g", static_cast<double>(v)));
    }
}

// The states are 0 unchecked, 1 checked and 2 indeterminate; a value outside that range is shown
// as unchecked.
void DDX_Check(CDataExchange* dx, int id, int& v)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) v = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(v < 0 || v > 2 ? 0 : v), 0);
}

void DDX_Check(CDataExchange* dx, int id, BOOL* v)
{
    // The value is reduced to 0 or 1 in both directions, so an indeterminate box (2) is saved as
    // 1.
    int i = *v ? 1 : 0;
    DDX_Check(dx, id, i);
    *v = i != 0;
}

// v is the position of the checked button among the radio buttons of the group, or -1 if none is
// checked. For radio, edit, radio, radio with the last one checked, v becomes 2, because the edit
// is not counted. When filling, -1 clears them all.
void DDX_Radio(CDataExchange* dx, int id, int& v)
{
    HWND first = dx->PrepareCtrl(id);
    // the group: this radio button and the ones after it up to the next group start
    if (dx->m_bSaveAndValidate) v = -1;
    int index = 0;
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so it must not end the walk.
        if (h != first && (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP)) break;
        if (!(::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(h, BM_GETCHECK, 0, 0)) v = index;
        } else {
            ::SendMessage(h, BM_SETCHECK, index == v, 0);
        }
        ++index;
    }
}

// -1 stands for no selection both ways: LB_GETCURSEL returns it, and setting it clears the
// selection.
void DDX_LBIndex(CDataExchange* dx, int id, int& i)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) i = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
    else ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// Filling selects the first entry that begins with v, ignoring case, and clears the selection if
// there is none. Saving without a selection gives an empty string.
void DDX_LBString(CDataExchange* dx, int id, CString& v)
{
    HWND h = dx->PrepareCtrl(id);
    CListBox* lb = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (dx->m_bSaveAndValidate) {
        int i = lb->GetCurSel();
        if (i >= 0) lb->GetText(i, v);
        else v.Empty();
    } else if (lb->SelectString(-1, v) < 0) {
        lb->SetCurSel(-1);
    }
}

void DDX_LBStringExact(CDataExchange* dx, int id, CString& v)
{
    HWND h = dx->PrepareCtrl(id);
    CListBox* lb = static_cast<CListBox*>(CWnd::FromHandle(h));
    if (dx->m_bSaveAndValidate) {
        DDX_LBString(dx, id, v);
    } else {
        // Matches whole entries, so "Red" does not pick "Reddish". When nothing matches, the -1
        // returned by the search clears the selection.
        lb->SetCurSel(lb->FindStringExact(-1, v));
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& i)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) i = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// Filling matches by prefix, so "Re" can select "Red", and the next save then returns "Red". The
// low two style bits hold the combo box type; a drop-down list has no edit field, so unmatched
// text is put only into the other types.
void DDX_CBString(CDataExchange* dx, int id, CString& v)
{
    HWND h = dx->PrepareCtrl(id);
    CComboBox* cb = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (dx->m_bSaveAndValidate) {
        v = TextOf(h);
    } else if (cb->SelectString(-1, v) < 0 && (::GetWindowLongPtr(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) {
        ::SetWindowText(h, v);
    }
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& v)
{
    HWND h = dx->PrepareCtrl(id);
    CComboBox* cb = static_cast<CComboBox*>(CWnd::FromHandle(h));
    if (dx->m_bSaveAndValidate) {
        v = TextOf(h);
    } else {
        // An exact search, so a mere prefix is kept as typed text instead of being replaced by a
        // longer entry.
        int i = cb->FindStringExact(-1, v);
        if (i >= 0) cb->SetCurSel(i);
        else if ((::GetWindowLongPtr(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) ::SetWindowText(h, v);
    }
}

void DDX_Scroll(CDataExchange* dx, int id, int& v)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) v = ::GetScrollPos(h, SB_CTL);
    else ::SetScrollPos(h, SB_CTL, v, TRUE);
}

void DDX_Slider(CDataExchange* dx, int id, int& v)
{
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) v = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
    else ::SendMessage(h, TBM_SETPOS, TRUE, v);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // The exchange runs on each UpdateData, but a control can be attached only once. This early
    // return also leaves the last-control record untouched.
    if (control.m_hWnd) return;
    HWND h = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) AfxThrowNotSupportedException();
}

// Takes no control id, so it must directly follow the DDX_Text of the same field. When filling, it
// limits how much can be typed there; when saving, it checks the length, since text set by the
// program can exceed that limit.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max)
{
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > max) Complain(dx, Range(u"Enter no more than %1 characters.", CString::Formatted(u"%d", max), u""));
    } else if (dx->m_idLastControl && dx->m_bEditLastControl) {
        ::SendDlgItemMessage(dx->m_pDlgWnd->m_hWnd, static_cast<int>(dx->m_idLastControl), EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
    }
}

template <class T>
static void MinMax(CDataExchange* dx, T v, T lo, T hi, const char16_t* fmt, const char16_t* text)
{
    // Limits are checked only when saving, and both ends are allowed. The call belongs right after
    // the field's DDX call, because a failure puts the focus on the control exchanged last.
    if (!dx->m_bSaveAndValidate) return;
    if (v < lo || v > hi) Complain(dx, Range(text, CString::Formatted(fmt, lo), CString::Formatted(fmt, hi)));
}

void DDV_MinMaxInt(CDataExchange* dx, int v, int lo, int hi) { MinMax(dx, v, lo, hi, u"%d", u"Please enter an integer between %1 and %2."); }
void DDV_MinMaxUInt(CDataExchange* dx, UINT v, UINT lo, UINT hi) { MinMax(dx, v, lo, hi, u"%u", u"Please enter an integer between %1 and %2."); }
void DDV_MinMaxLong(CDataExchange* dx, long v, long lo, long hi) { MinMax(dx, v, lo, hi, u"%ld", u"Please enter an integer between %1 and %2."); }
void DDV_MinMaxDWord(CDataExchange* dx, DWORD v, DWORD lo, DWORD hi) { MinMax(dx, v, lo, hi, u"%u", u"Please enter an integer between %1 and %2."); }
void DDV_MinMaxByte(CDataExchange* dx, BYTE v, BYTE lo, BYTE hi) { MinMax<unsigned>(dx, v, lo, hi, u"%u", u"Please enter an integer between %1 and %2."); }
void DDV_MinMaxDouble(CDataExchange* dx, const double& v, double lo, double hi)
{
    if (!dx->m_bSaveAndValidate) return;
    // Written as a negated test so that NaN, for which each comparison is false, is refused as
    // well. The limits are shown with the same decimal separator the user types.
    if (!(v >= lo && v <= hi)) Complain(dx, Range(u"Please enter a number between %1 and %2.", LocalNumber(u"%g", lo), LocalNumber(u"%g", hi)));
}
