#pragma once
// The export frame of views: the formats a view offers, the chosen format and destination, and
// their stored form; the picture-size dialog of the bitmap and metafile formats; and the text
// writers the views' text exports build their lines with.
#include "framework/browseedit.h"
#include "framework/memstream.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/dialog.h"

#include <ostream>
#include <vector>

class CExportFormat
{
public:
    CExportFormat() = default;
    virtual ~CExportFormat() = 0;
    virtual void Serialize(CArchive& ar);
    virtual void EditOptions(CWnd* parent);

    bool m_bHasOptions = true;
    UINT m_nNameId = 0;  // "Name|*.ext|" and optionally more filter pairs
    CString m_strPath;
};

class CExportFormatBmp : public CExportFormat
{
public:
    explicit CExportFormatBmp(UINT nameId);
    void Serialize(CArchive& ar) override;
    void EditOptions(CWnd* parent) override;
    int m_nWidth = 400;   // pixels
    int m_nHeight = 350;
};

class CExportFormatWmf : public CExportFormat
{
public:
    explicit CExportFormatWmf(UINT nameId);
    void Serialize(CArchive& ar) override;
    void EditOptions(CWnd* parent) override;
    int m_nWidth = 150;   // millimetres
    int m_nHeight = 150;
};

class CExport
{
public:
    CExport() = default;
    virtual ~CExport();
    CExport(const CExport&) = delete;
    CExport& operator=(const CExport&) = delete;

    // The owning view adds the same formats in the same order before it loads.
    void Add(CExportFormat* format) { m_formats.push_back(format); }
    void Serialize(CArchive& ar);
    CExportFormat* GetSelected() const
    {
        return m_nFormat >= 0 && m_nFormat < static_cast<int>(m_formats.size()) ? m_formats[static_cast<size_t>(m_nFormat)] : nullptr;
    }

    int m_nDestination = 0;  // 0 clipboard, 1 file
    int m_nFormat = 0;
    std::vector<CExportFormat*> m_formats;  // owned
};

// The text before the first "|" of the format's string.
CString GetName(const CExportFormat& format);
// The extension of the first filter: "emf" for "Chart as Picture|*.emf|".
CString GetDefaultExtension(const CExportFormat& format);

// The picture-size dialog: kind 0 bitmap (pixels, at most 1000), 1 metafile (mm, at most 320).
class CExpSizeDialog : public CDialog
{
public:
    CExpSizeDialog(int kind, int width, int height, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    int GetUpperLimit() const { return m_nKind == 0 ? 1000 : 320; }

    int m_nKind;
    int m_nWidth;
    int m_nHeight;
};

// The export dialog: the format, the destination and, for a file, its name in a browse edit that
// saves with the selected format's filter and extension. Works on the live CExport.
class CExportDialog : public CDialog
{
public:
    explicit CExportDialog(CExport* exportSetup, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CBrowseEdit& GetFileEdit() { return m_wndFile; }

    CExport* m_pExport;

private:
    CBrowseEdit m_wndFile;
};

// Text exports into a UTF-16 stream (a CMemStream): the string's characters; and manipulators
// that write a tab or CR LF and flush.
CTextOStream& InsertCString(CTextOStream& out, const CString& text);
CTextOStream& WriteTab(CTextOStream& out);
CTextOStream& WriteCrLf(CTextOStream& out);
