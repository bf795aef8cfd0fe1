#pragma once
// Enhanced metafiles as the class library keeps them: recording through a metafile device
// context, loading from resources (enhanced, placeable or plain Windows metafiles), saving the
// bytes and handing the picture to the clipboard; and the clipboard as a scope guard.
#include "platform/gdi/cdc.h"
#include "platform/gdi/metafile.h"
#include "platform/mfc/cstring.h"

class CWnd;

// The recording device context. Output goes to the metafile; measurements, the clip box and
// point visibility come from the attribute context, and every rectangle counts as visible.
class CEnhMetaFileDC : public CDC
{
public:
    CEnhMetaFileDC() = default;
    ~CEnhMetaFileDC() override;
    // reference null: the screen. frame in 0.01 mm or null. description: "app\0picture\0\0".
    BOOL CreateEnhanced(CDC* reference, LPCTSTR fileName, const RECT* frame, LPCTSTR description);
    HENHMETAFILE CloseEnhanced();

    int GetClipBox(RECT* rc) const override;
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(const RECT*) const { return TRUE; }

private:
    HDC m_ownAttrib = nullptr;
};

class CEnhMetaFile
{
public:
    CEnhMetaFile();
    virtual ~CEnhMetaFile();
    CEnhMetaFile(const CEnhMetaFile&) = delete;
    CEnhMetaFile& operator=(const CEnhMetaFile&) = delete;

    // The recording context (owned by this object), or null after message 1076.
    CEnhMetaFileDC* CreateDC(const RECT& frameHimetric, CDC* reference = nullptr, LPCTSTR description = nullptr);
    void CloseDC();
    void Release();
    HENHMETAFILE Detach();
    // size: the bytes that may be read (the resource's or file's size).
    HENHMETAFILE LoadFromMemory(const BYTE* data, size_t size);
    HENHMETAFILE LoadFromResource(UINT id, LPCTSTR type);
    HENHMETAFILE LoadFromResource(LPCTSTR name, LPCTSTR type);
    BOOL SaveToFile(LPCTSTR path = nullptr, BOOL report = TRUE);
    BOOL CopyToClipboard(BOOL emptyFirst = TRUE, CWnd* owner = nullptr);

    HENHMETAFILE GetHandle() const { return m_hMetaFile; }
    const RECT& GetFramePixels() const { return m_rcFramePixels; }
    const RECT& GetFrameHimetric() const { return m_rcFrameHimetric; }
    const CString& GetDescription() const { return m_description; }
    CEnhMetaFileDC* GetRecordingDC() const { return m_pDC; }

protected:
    SIZE m_screenHimetric{};  // the screen in 0.01 mm
    SIZE m_screenPixels{};
    RECT m_rcFramePixels{};
    RECT m_rcFrameHimetric{};
    CString m_description;
    HENHMETAFILE m_hMetaFile = nullptr;
    CEnhMetaFileDC* m_pDC = nullptr;

    void FramePixelsFromHimetric();
};

class CClipboard
{
public:
    CClipboard() = default;
    explicit CClipboard(CWnd* wnd) { Open(wnd); }
    ~CClipboard();
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    // Null: the application's main window.
    BOOL Open(CWnd* wnd = nullptr);
    BOOL IsOpen() const { return m_open; }
    BOOL SetData(UINT format, void* data, BOOL emptyFirst = TRUE);
    BOOL GetText(CString& text);
    BOOL SetText(const CString& text, BOOL alsoAnsi = FALSE);

private:
    bool m_open = false;
};
