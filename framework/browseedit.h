#pragma once
// The browse edit: a one-line edit with a browse button inside its right edge that picks a file to
// open, a file to save or a folder, or tells the parent; files dropped on it fill it, shortcuts
// resolved. And the file dialog it uses, which keeps a long multiple selection confirmed.
#include "framework/dib.h"
#include "platform/mfc/ui/commdlg.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/ncdrop.h"

#include <memory>

// Browse flags given at creation.
constexpr DWORD BES_OPENFILE = 0x0001;      // choose a file to open
constexpr DWORD BES_MULTISELECT = 0x0002;   // several files in the file dialog and in drops
constexpr DWORD BES_FOLDERSLASH = 0x0008;   // a chosen folder ends with a separator
constexpr DWORD BES_NOSHORTCUTS = 0x0100;   // shortcuts stay as they are
constexpr DWORD BES_RELATIVE = 0x1000;      // without BES_OPENFILE: save; a chosen file relative to the initial folder

// Notification codes of the browse edit (WM_NOTIFY with BROWSEEDITNOTIFY).
constexpr UINT BEN_BROWSE = 1;       // the button was pressed; non-zero: the parent handled it and set text
constexpr UINT BEN_AFTERBROWSE = 2;  // a file or folder was chosen (empty text: folder choice cancelled)
constexpr UINT BEN_DROPFILES = 3;    // files were dropped; non-zero: the parent takes them

class CBrowseEdit;
struct BROWSEEDITNOTIFY
{
    NMHDR hdr;
    CBrowseEdit* pEdit = nullptr;
    CString text;
};

// The platform's file dialog, with a selection that does not fit the record's name buffer still
// confirmed: the names and their folder are kept in buffers of its own.
class CFECFileDialog : public CFileDialog
{
public:
    using CFileDialog::CFileDialog;
    INT_PTR DoModal() override;
    void OnFileNameChange() override;
    // The selection kept when it was too long for the name buffer; empty otherwise.
    const CString& GetOwnFiles() const { return m_ownFiles; }
    const CString& GetOwnFolder() const { return m_ownFolder; }
    OPENFILENAME& GetOFN() { return m_ofn; }

private:
    CString m_ownFiles, m_ownFolder;
    bool m_bOwnBuffers = false;
};

class CBrowseEdit : public CEdit
{
public:
    enum Mode { ModeNone = 0, ModeOpenFile = 1, ModeSaveFile = 2, ModeFolder = 3, ModeCustom = 4 };

    CBrowseEdit();
    ~CBrowseEdit() override;

    virtual void OnBrowse();
    virtual void OnDrawBrowseButton(CDC* dc, CRect rect, BOOL pressed, BOOL highlighted);
    virtual void OnChangeLayout();
    virtual void OnAfterUpdate();
    virtual BOOL Create(DWORD browseFlags, DWORD exStyle, LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);

    void EnableBrowseButton(BOOL enable = TRUE, LPCTSTR label = u"...");
    void SetFileMode(UINT filterId, LPCTSTR defExt, BOOL open);
    void SetInitialFolder(LPCTSTR folder) { m_strInitialFolder = folder ? folder : u""; }
    void SetAllowNewFolder(BOOL allow) { m_bAllowNewFolder = allow != FALSE; }

    int GetMode() const { return m_nMode; }
    DWORD GetBrowseFlags() const;
    CRect GetButtonRect() const { return m_rectButton; }  // client coordinates, right of the client area
    int GetButtonWidth() const { return m_nButtonWidth; }
    const CString& GetLabel() const { return m_strLabel; }
    bool HasImage() const { return m_image != nullptr; }
    CFECFileDialog* GetFileDialog() const { return m_pFileDialog.get(); }
    bool IsPressed() const { return m_bPressed; }
    bool IsHighlighted() const { return m_bHighlighted; }

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool ApplyFlags(DWORD flags);
    void LoadDefaultImage();
    LRESULT Notify(UINT code, CString& text);
    void OnDropFiles(HDROP drop);
    void RedrawButton();
    bool OverButton(POINT screen) const;
    void EndPress();

    int m_nMode = ModeOpenFile;
    DWORD m_nFlags = 0;
    std::unique_ptr<CFECFileDialog> m_pFileDialog;
    bool m_bAllowNewFolder = true;
    int m_nButtonWidth = 20;
    bool m_bPressed = false, m_bHighlighted = false, m_bCaptured = false;
    CRect m_rectButton;
    std::unique_ptr<CDib> m_image;  // the strip of four pictures: open, save, folder, custom
    CSize m_sizeImage;
    CString m_strLabel;
    CString m_strInitialFolder;
    CString m_strDefExt;
    UINT m_nFilterId = 0;
};
