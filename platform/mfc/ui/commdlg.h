#pragma once
// Common dialogs: file open and save with the platform's filter syntax and multiple selection, the
// folder chooser and the colour chooser; and the clipboard (Unicode and ANSI text, bitmaps).
#include "platform/mfc/ui/wnd.h"

#include <optional>
#include <vector>

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_EXPLORER = 0x80000, OFN_NOVALIDATE = 0x100,
                OFN_NODEREFERENCELINKS = 0x100000, OFN_ENABLESIZING = 0x800000;
// The extended error of the last file dialog: the toolkit's dialog has no fixed name buffer, so
// FNERR_BUFFERTOOSMALL never arises here.
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
DWORD CommDlgExtendedError();

// The part of the platform's record that callers set or read.
struct OPENFILENAME
{
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrInitialDir = nullptr;
    DWORD nFilterIndex = 1;  // 1-based; in and out
    DWORD nMaxFile = 260;    // the name buffer the platform's record would hold, in characters
};

class CFileDialog
{
public:
    // filter: "Description|*.ext;*.ex2|Other|*.x||"
    CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();

    CString GetPathName() const;      // the first chosen file
    CString GetFileName() const;      // its name with extension
    CString GetFileExt() const;       // its extension without the dot
    CString GetFileTitle() const;     // its name without extension
    CString GetFolderPath() const;
    // Multiple selection: positions run over the chosen files.
    void* GetStartPosition() const;
    CString GetNextPathName(void*& pos) const;
    const std::vector<CString>& GetFiles() const { return m_files; }
    // While the dialog runs: the selected names as the platform lists them ("a.txt" or
    // "\"a.txt\" \"b.txt\"") and their folder; OnFileNameChange runs at each change of the selection.
    CString GetCurrentSpec() const { return m_curSpec; }
    CString GetCurrentFolder() const { return m_curFolder; }
    virtual void OnFileNameChange() {}

    OPENFILENAME m_ofn;

    // Converts the platform's filter to the toolkit's form (for tests and the folder module).
    static std::vector<std::pair<CString, CString>> ParseFilter(LPCTSTR filter);

protected:
    BOOL m_bOpen;
    CString m_defExt, m_fileName, m_filter, m_title, m_initialDir;
    CWnd* m_pParent;
    std::vector<CString> m_files;
    CString m_curSpec, m_curFolder;
    void SelectionChanged(const std::vector<CString>& paths);
};

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_ANYCOLOR = 0x100;
struct CHOOSECOLOR
{
    DWORD Flags = 0;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours
};

class CColorDialog
{
public:
    explicit CColorDialog(COLORREF init = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF c) { m_cc.rgbResult = c; }
    CHOOSECOLOR m_cc;
    // The dialog's custom colours, shared by all colour dialogs of the program.
    static COLORREF c_CustColors[16];

protected:
    CWnd* m_pParent;
};

// The folder chooser: the chosen folder's path, or nothing on cancel. initial is preselected when
// it names a folder; root limits where the user can go (empty: anywhere).
std::optional<CString> AfxChooseFolder(HWND owner, const CString& title, const CString& initial,
                                       const CString& root, bool allowNewFolder);

// Tests and automation answer the common dialogs in place of the user. kind is "open", "save",
// "folder" or "color"; the hook returns false for cancel and fills the answer otherwise (files,
// a folder, or the colour in colour).
struct CommonDialogRequest
{
    CString kind;
    CString title;
    CString initial;
    std::vector<std::pair<CString, CString>> filters;
    bool multiSelect = false;
    DWORD flags = 0;   // the file dialogs' OFN_ flags
    CString defExt;
};
struct CommonDialogAnswer
{
    std::vector<CString> files;
    COLORREF colour = 0;
    int filterIndex = 1;
    // the colour dialog's 16 custom colours: filled in before the hook runs, kept afterwards
    COLORREF customColours[16] = {};
};
using CommonDialogHook = std::function<bool(const CommonDialogRequest&, CommonDialogAnswer&)>;
void AfxSetCommonDialogHook(CommonDialogHook hook);

// ---- clipboard -------------------------------------------------------------------------------
constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_UNICODETEXT = 13,
               CF_ENHMETAFILE = 14;
constexpr UINT GMEM_FIXED = 0, GMEM_MOVEABLE = 2, GMEM_ZEROINIT = 0x40, GHND = 0x42;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of the memory (text formats) or of the bitmap (CF_BITMAP: an HBITMAP).
void* SetClipboardData(UINT format, void* data);
// Text formats give memory owned by the clipboard; CF_BITMAP gives a bitmap owned by it.
void* GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
