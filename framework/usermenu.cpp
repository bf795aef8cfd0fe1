/*
 * Keeps a menu of titled entries in the application's profile, shows it in a pop-up and opens what
 * an entry names. The entries are the values User1, User2 and so on in a section that depends on
 * the language, and reading stops at the first number that does not load. UpdateUserMenuPopup
 * rebuilds the menu from them, while the dialog edits its own copies and writes them back only on
 * OK. The dialog's fields show the selected entry, so their text has to be taken back before the
 * selection changes.
 */
#include "framework/usermenu.h"

#include "framework/filepath.h"
#include "framework/lineparser.h"
#include "framework/runprogram.h"
#include "framework/winappex.h"

#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/doctemplate.h"
#include "platform/mfc/ui/menu.h"
#include "resources/praxium/ids/framework_tools.h"

#include <memory>

namespace {

// A local static is constructed at the first call, so the opener can be set at any time, even
// during start-up.
UserMenuDocumentOpener& Opener()
{
    static UserMenuDocumentOpener opener;
    return opener;
}

CString valueName(int number)
{
    CString name;
    name.Format(u"User%d", number);
    return name;
}

bool isCommand(const CString& path) { return path.Left(2).CompareNoCase(u"/c") == 0; }

CString trimmedLeft(CString s)
{
    s.TrimLeft();
    return s;
}

}  // namespace

void SetUserMenuDocumentOpener(UserMenuDocumentOpener opener) { Opener() = std::move(opener); }

// ---- entries ----

CString CLessonInfo::GetSection() const { return CWinAppEx::FormatWithLanguageAbbrev(u"UserMenu%s"); }

void CLessonInfo::DeleteSection()
{
    // A null value name removes the whole section with all its entries.
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString(GetSection(), nullptr, nullptr);
}

bool CLessonInfo::Load(int number)
{
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    CString value = app->GetProfileString(GetSection(), valueName(number));
    // An empty value counts as no entry, which is how callers find the end of the list. The
    // object's members are then unchanged.
    if (value.IsEmpty()) return false;
    CLineParser fields(value, u',');
    m_strTitle = fields.GetSize() > 0 ? fields[0] : CString();
    m_strPath = fields.GetSize() > 1 ? fields[1] : CString();
    return true;
}

void CLessonInfo::Save(int number)
{
    // The order has to match Load: title first, path second.
    CLineParser fields;
    fields.Add(m_strTitle);
    fields.Add(m_strPath);
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString(GetSection(), valueName(number), fields.Join(u','));
}

void CLessonInfo::ToDialog(CWnd* dialog)
{
    dialog->SetDlgItemText(151, m_strTitle);
    dialog->SetDlgItemText(152, m_strPath);
}

bool CLessonInfo::FromDialog(CWnd* dialog)
{
    dialog->GetDlgItemText(151, m_strTitle);
    dialog->GetDlgItemText(152, m_strPath);
    return true;
}

bool CLessonInfo::Open()
{
    // The macros are replaced in the entry itself, so saving the same object afterwards would
    // store the expanded path.
    ExpandPathMacros(m_strPath);
    // The two characters of the prefix and any blanks after it are dropped: "/c  tool a" runs
    // "tool a".
    if (isCommand(m_strPath)) {
        // split into arguments by the platform's rules, never handed to a shell
        win32::HPROCESS p = RunProgram(trimmedLeft(m_strPath.Mid(2)), false);
        if (!p) return false;
        // Gives up only the handle; the started program runs on.
        win32::CloseProcessHandle(p);
        return true;
    }
    // An opener that has been set takes the place of the document manager altogether.
    if (Opener()) return Opener()(m_strPath);
    CDocManager* docs = AfxGetDocManager();
    return docs && docs->OpenDocumentFile(m_strPath) != nullptr;
}

// ---- the popup ----

void UpdateUserMenuPopup(CCmdUI* cmd, CFrameWnd* frame)
{
    cmd->Enable(TRUE);
    CMenu* popup = cmd->m_pMenu;
    if (!popup) return;
    // the last two items stay (the edit command and what goes with it)
    const UINT count = popup->GetMenuItemCount();
    if (count > 2)
        for (UINT i = count - 2; i > 0; --i) popup->DeleteMenu(0, MF_BYPOSITION);
    CString active;
    if (CDocument* doc = frame ? frame->GetActiveDocument() : nullptr) active = doc->GetPathName();
    UINT inserted = 0;
    // The entries have a fixed range of command ids, and the loop ends with it even if more are
    // stored.
    for (int number = 1; ID_USER_MENU_FIRST + UINT(number) - 1 <= ID_USER_MENU_LAST; ++number) {
        CLessonInfo entry;
        if (!entry.Load(number)) break;
        const UINT at = UINT(number - 1);
        if (entry.IsSeparator()) {
            popup->InsertMenu(at, MF_BYPOSITION | MF_SEPARATOR);
        } else {
            // The id follows from the entry's number, entry 3 getting the first id plus 2.
            // Separators use up a number as well, so the two stay in step.
            const UINT id = ID_USER_MENU_FIRST + at;
            popup->InsertMenu(at, MF_BYPOSITION | MF_STRING, id, entry.m_strTitle);
            CString path = entry.m_strPath;
            ExpandPathMacros(path);
            // The range is this one item, so it gets the radio mark without clearing another's.
            // The path is compared with its macros expanded and without regard to case.
            if (!active.IsEmpty() && path.CompareNoCase(active) == 0) popup->CheckMenuRadioItem(at, at, at, MF_BYPOSITION);
        }
        ++inserted;
    }
    // the update goes on after the entries and this command
    for (UINT i = inserted; i < popup->GetMenuItemCount(); ++i)
        if (popup->GetMenuItemID(int(i)) == cmd->m_nID) {
            // The positions have changed under the running update. With 3 entries and this command
            // right after them, the index becomes 3 and the limit 5, so the update continues with
            // the last item.
            cmd->m_nIndex = i;
            break;
        }
    cmd->m_nIndexMax = popup->GetMenuItemCount();
}

// ---- the dialog ----

CIniMenuDlg::~CIniMenuDlg() { DeleteEntries(); }

// The dialog owns the entries through plain pointers. The selection is an index into them and is
// reset along with them.
void CIniMenuDlg::DeleteEntries()
{
    for (CIniInfo* e : m_entries) delete e;
    m_entries.clear();
    m_nSel = -1;
}

BOOL CIniMenuDlg::OnInitDialog()
{
    m_wndFolder.SubclassDlgItem(205, this);
    CDialog::OnInitDialog();
    DeleteEntries();
    for (int number = 1;; ++number) {
        CIniInfo* e = NewEntry();
        // The entry made for the first number that does not load is not in the list yet, so it is
        // deleted here.
        if (!e->Load(number)) {
            delete e;
            break;
        }
        m_entries.push_back(e);
    }
    if (!m_entries.empty()) {
        m_nSel = 0;
        m_entries[0]->ToDialog(this);
    }
    FillList();
    return TRUE;
}

void CIniMenuDlg::TakeFields()
{
    // Without a selection the fields belong to no entry and are left alone.
    if (m_nSel >= 0 && m_nSel < int(m_entries.size())) m_entries[size_t(m_nSel)]->FromDialog(this);
}

void CIniMenuDlg::FillList()
{
    if (CListBox* list = static_cast<CListBox*>(GetDlgItem(401))) {
        list->ResetContent();
        for (CIniInfo* e : m_entries) list->AddString(e->m_strTitle);
        // Emptying the list box has lost its selection, so it is set again from m_nSel; -1 selects
        // nothing.
        list->SetCurSel(m_nSel);
    }
    UpdateControls();
}

// Overwrites the fields without saving them. Callers that want to keep the edits call TakeFields
// first; OnRemove does not, as the entry is gone.
void CIniMenuDlg::Select(int index)
{
    m_nSel = index;
    if (m_nSel >= 0 && m_nSel < int(m_entries.size())) m_entries[size_t(m_nSel)]->ToDialog(this);
}

BOOL CIniMenuDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case 201: OnAdd(); return TRUE;
        case 202: OnRemove(); return TRUE;
        case 203: OnMove(-1); return TRUE;
        case 204: OnMove(+1); return TRUE;
        default: break;
        }
    }
    if (id == 401 && code == LBN_SELCHANGE) {
        OnListSelection();
        return TRUE;
    }
    if (id == 151 && code == EN_KILLFOCUS) {
        OnTitleLeft();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CIniMenuDlg::OnAdd()
{
    // Has to come before BrowseEntry, which puts the new file into the same fields. If the choice
    // is cancelled, no entry is added.
    TakeFields();
    if (!BrowseEntry()) return;
    m_entries.push_back(NewEntry());
    m_nSel = int(m_entries.size()) - 1;
    m_entries.back()->FromDialog(this);
    FillList();
}

void CIniMenuDlg::OnRemove()
{
    if (m_nSel < 0 || m_nSel >= int(m_entries.size())) return;
    delete m_entries[size_t(m_nSel)];
    m_entries.erase(m_entries.begin() + m_nSel);
    if (m_entries.empty()) {
        m_nSel = -1;
        // the button just used goes grey: OK takes over
        SetDefID(IDOK);
        GotoDlgCtrl(GetDlgItem(IDOK));
        for (UINT field : {151u, 152u, 153u}) SetDlgItemText(field, u"");
    } else {
        // Removing index 2 selects 1; removing index 0 selects the entry that has moved up into
        // its place.
        Select(m_nSel > 0 ? m_nSel - 1 : 0);
    }
    FillList();
}

void CIniMenuDlg::OnMove(int step)
{
    const int to = m_nSel + step;
    if (m_nSel < 0 || to < 0 || to >= int(m_entries.size())) return;
    // Taken while m_nSel still names the entry shown. After the swap the selection follows that
    // entry, so the fields stay right.
    TakeFields();
    std::swap(m_entries[size_t(m_nSel)], m_entries[size_t(to)]);
    m_nSel = to;
    // At either end the button just used is about to be disabled, and a disabled button must not
    // keep the focus.
    if (to == 0 || to == int(m_entries.size()) - 1) {
        SetDefID(IDOK);
        GotoDlgCtrl(GetDlgItem(IDOK));
    }
    FillList();
}

void CIniMenuDlg::OnListSelection()
{
    // The list box has already moved on, but m_nSel still holds the old index, so the fields go to
    // the entry they were showing.
    TakeFields();
    CListBox* list = static_cast<CListBox*>(GetDlgItem(401));
    Select(list ? list->GetCurSel() : -1);
    UpdateControls();
}

void CIniMenuDlg::OnTitleLeft()
{
    if (m_nSel < 0) return;
    TakeFields();
    // The list shows the titles, so it is filled again with the edited one.
    FillList();
}

void CIniMenuDlg::OnOK()
{
    TakeFields();
    // the whole stored list is replaced, also by an empty one
    std::unique_ptr<CIniInfo> any(NewEntry());
    // Saving alone would leave old values behind: after cutting 5 entries to 3, User4 and User5
    // would come back at the next load.
    any->DeleteSection();
    int number = 1;
    // Numbered from 1 without gaps, because Load is tried only up to the first number missing.
    for (CIniInfo* e : m_entries) e->Save(number++);
    DeleteEntries();
    EndDialog(IDOK);
}

void CIniMenuDlg::OnCancel()
{
    // The edits were made only in these copies, so dropping them leaves the stored list as it was.
    DeleteEntries();
    EndDialog(IDCANCEL);
}

// ---- the lesson dialog ----

void CLessonDlg::UpdateControls()
{
    // With an empty list this is -1 and m_nSel is -1 too, so everything below is disabled.
    const int last = int(m_entries.size()) - 1;
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    enable(203, m_nSel > 0);
    enable(204, m_nSel >= 0 && m_nSel < last);
    for (UINT id : {202u, 401u, 151u, 152u, 205u}) enable(id, m_nSel >= 0);
}

void CLessonDlg::ClearFields()
{
    SetDlgItemText(151, u"");
    SetDlgItemText(152, u"");
}

bool CLessonDlg::BrowseEntry()
{
    CString filter;
    filter.LoadString(IDS_ALL_FILES_FILTER);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, this);
    CString title;
    title.LoadString(IDS_SELECT_FILE_NAME);
    // The dialog structure keeps only a pointer, so the title string has to live until DoModal
    // returns.
    dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return false;
    SetDlgItemText(152, dlg.GetPathName());
    // The ampersand makes the first letter the menu's access key: a file titled notes becomes
    // "&notes".
    SetDlgItemText(151, u"&" + dlg.GetFileTitle());
    return true;
}
