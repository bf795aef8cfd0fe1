#pragma once
// The user menu: entries of a title and a path kept per UI language in the settings, the
// dialog that edits them, and the popup that shows them. A path "/c ..." is a command line to
// run, any other path a document to open.
#include "framework/toolsdialog.h"

#include <functional>
#include <vector>

constexpr UINT ID_USER_MENU_EDIT = 25857;
constexpr UINT ID_USER_MENU_FIRST = 25858;
constexpr UINT ID_USER_MENU_LAST = 26112;

class CIniInfo : public CObject
{
public:
    ~CIniInfo() override = default;
    virtual void DeleteSection() = 0;
    virtual CString GetSection() const = 0;
    virtual bool Load(int number) = 0;
    virtual void Save(int number) = 0;
    virtual void ToDialog(CWnd* dialog) = 0;
    virtual bool FromDialog(CWnd* dialog) = 0;

    CString m_strTitle;
};

class CLessonInfo : public CIniInfo
{
public:
    // Removes the whole list of the current language.
    void DeleteSection() override;
    // "UserMenu" and the language's abbreviation.
    CString GetSection() const override;
    // Value "User<number>": title and path split at unescaped commas; false for a missing or
    // empty value, which leaves the entry as it was.
    bool Load(int number) override;
    void Save(int number) override;
    void ToDialog(CWnd* dialog) override;
    bool FromDialog(CWnd* dialog) override;

    // Expands the path's macros, then runs a "/c" command line (not waited for) or opens the
    // path as a document; true when a program started or a document opened.
    bool Open();
    bool IsSeparator() const { return m_strTitle.CompareNoCase(u"/s") == 0; }

    CString m_strPath;
};

// How an entry's document is opened; the framework's open-document command when none is set.
using UserMenuDocumentOpener = std::function<bool(const CString& path)>;
void SetUserMenuDocumentOpener(UserMenuDocumentOpener opener);

// The update of the edit command in a popup: every item but the popup's last two goes, the
// entries come in from the top (separators for "/s"), the entry whose expanded path is the
// active document's gets the radio mark, and the update goes on after them.
void UpdateUserMenuPopup(CCmdUI* cmd, CFrameWnd* frame);

class CIniMenuDlg : public CDialog
{
public:
    CIniMenuDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
    ~CIniMenuDlg() override;

    virtual void UpdateControls() = 0;
    virtual void ClearFields() = 0;
    virtual bool BrowseEntry() = 0;
    virtual CIniInfo* NewEntry() = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int GetSelection() const { return m_nSel; }
    const std::vector<CIniInfo*>& GetEntries() const { return m_entries; }

protected:
    void TakeFields();
    void FillList();
    void Select(int index);
    void DeleteEntries();
    void OnAdd();
    void OnRemove();
    void OnMove(int step);
    void OnListSelection();
    void OnTitleLeft();

    CFolderButton m_wndFolder;
    std::vector<CIniInfo*> m_entries;  // owned
    int m_nSel = -1;
};

class CLessonDlg : public CIniMenuDlg
{
public:
    explicit CLessonDlg(CWnd* parent = nullptr) : CIniMenuDlg(3051, parent) {}
    void UpdateControls() override;
    void ClearFields() override;
    bool BrowseEntry() override;
    CIniInfo* NewEntry() override { return new CLessonInfo; }
};
