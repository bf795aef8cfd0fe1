/*
 * Offers the languages the program has resources for and returns the one picked in m_wLanguage.
 * The list joins the languages of the program module's own about box with numbered satellite
 * folders that hold the program's .res file. When the dialog opens, that list fills the combo box
 * with each language id as item data, and confirming reads the id back from the selected row. A
 * list of one language closes the dialog at once with that language.
 */
#include "framework/sellangdlg.h"

#include "framework/winappex.h"
#include "platform/resources/chain.h"
#include "platform/resources/module.h"
#include "platform/win32/localeinfo.h"
#include "resources/praxium/ids/framework_app.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

CSelLangDlg::CSelLangDlg(bool withCheckBox, CWnd* parent)
    : CDialog(withCheckBox ? IDD_SELECT_LANGUAGE_FIRST : IDD_SELECT_LANGUAGE, parent), m_bWithCheckBox(withCheckBox),
      m_location(GetResourceLanguageManager().GetLocation()), m_hProgramModule(AfxGetInstanceHandle())
{
    // The program's own manager, when the application has one, takes the place of this module's,
    // since the two can look in different folders.
    if (auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp())) m_location = app->LanguageManager().GetLocation();
}

namespace {

BOOL CollectDialogLanguage(HMODULE, LPCTSTR, LPCTSTR, WORD language, LONG_PTR param)
{
    reinterpret_cast<std::vector<LANGID>*>(param)->push_back(language);
    return TRUE;
}

}  // namespace

std::vector<LANGID> CSelLangDlg::LanguagesFound(bool filtered) const
{
    CWinApp* app = AfxGetApp();
    auto offered = [&](LANGID id) {
        if (!filtered) return true;
        CString abbrev = CResourceLanguageManager::GetLanguageAbbrev(id);
        // In the filtered pass a language counts only if the setting named Lang plus its
        // abbreviation, such as LangDEU, is not empty.
        return app && !abbrev.IsEmpty() && !app->GetSettingsString(CString(u"Lang") + abbrev, u"").IsEmpty();
    };
    std::vector<LANGID> own, out;
    if (m_hProgramModule)
        EnumResourceLanguages(m_hProgramModule, RT_DIALOG, MAKEINTRESOURCE(IDD_ABOUTBOX), &CollectDialogLanguage,
                              reinterpret_cast<LONG_PTR>(&own));
    for (LANGID id : own)
        if (id && offered(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    std::error_code ec;
    std::vector<std::pair<unsigned long, fs::path>> folders;
    for (const auto& e : fs::directory_iterator(m_location.folder.ToUtf8(), ec)) {
        if (!e.is_directory(ec)) continue;
        std::string name = e.path().filename().string();
        // At most nine digits keeps stoul within range, as 999999999 fits an unsigned long of 32
        // bits.
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
        folders.emplace_back(std::stoul(name), e.path());
    }
    std::sort(folders.begin(), folders.end());
    for (auto& [n, path] : folders) {
        LANGID id = static_cast<LANGID>(n & 0xFFFF);
        if (!id || std::find(out.begin(), out.end(), id) != out.end() || !offered(id)) continue;
        if (fs::is_regular_file(path / (m_location.moduleName.ToUtf8() + ".res"), ec)) out.push_back(id);
    }
    return out;
}

std::vector<CSelLangDlg::Entry> CSelLangDlg::CollectLanguages() const
{
    std::vector<LANGID> ids = LanguagesFound(true);
    // If the settings rule out every language, the unfiltered list is used so that the dialog has
    // something to offer.
    if (ids.empty()) ids = LanguagesFound(false);
    std::vector<Entry> entries;
    for (LANGID id : ids) {
        std::u16string name = win32::GetLocaleText(id, win32::LOCALE_SNATIVELANGNAME);
        entries.push_back({id, CString(name.empty() ? std::u16string(u"?") : name)});
    }
    // two variants of one language are told apart by their country
    std::vector<bool> duplicate(entries.size(), false);
    // Duplicates are marked before a text is changed: if the first of two equal names got its
    // country at once, the second would no longer match it.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t k = 0; k < entries.size(); ++k)
            if (i != k && entries[i].text == entries[k].text) duplicate[i] = true;
    for (size_t i = 0; i < entries.size(); ++i)
        if (duplicate[i]) {
            CString country(win32::GetLocaleText(entries[i].language, win32::LOCALE_SNATIVECTRYNAME));
            entries[i].text.Format(u"%s (%s)", entries[i].text.GetString(), country.GetString());
        }
    return entries;
}

void CSelLangDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LANG_LIST, m_list);
    DDX_CBIndex(dx, IDC_LANG_LIST, m_nSelected);
    if (m_bWithCheckBox) DDX_Check(dx, IDC_LANG_DONT_ASK, m_bDontShowAgain);
}

BOOL CSelLangDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_list; the rows below could not be added
    // before that.
    CDialog::OnInitDialog();
    std::vector<Entry> entries = CollectLanguages();
    if (entries.size() == 1) {
        m_wLanguage = entries[0].language;
        EndDialog(IDOK);
        return TRUE;
    }
    m_nSelected = -1;
    for (const Entry& e : entries) {
        int at = m_list.AddString(e.text);
        m_list.SetItemData(at, e.language);
        if (e.language == m_wLanguage) m_nSelected = at;
    }
    m_list.SetCurSel(m_nSelected);
    BringWindowToTop();
    return TRUE;
}

void CSelLangDlg::OnOK()
{
    // UpdateData sets m_nSelected from the combo box, -1 when nothing is selected.
    if (!UpdateData(TRUE)) return;
    // with nothing selected the preselected language stays
    if (m_nSelected >= 0) m_wLanguage = static_cast<LANGID>(m_list.GetItemData(m_nSelected));
    EndDialog(IDOK);
}

