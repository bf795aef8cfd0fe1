#pragma once
// Windows metafiles as the class library keeps them: a memory recording, the picture record for
// the clipboard, and the placeable metafile file.
#include "platform/gdi/cdc.h"
#include "platform/gdi/metafile.h"

class CWnd;

// A device context recording a Windows metafile in memory. Measurements come from the
// attribute context (the screen unless one is set).
class CMetaFileDC : public CDC
{
public:
    CMetaFileDC() = default;
    ~CMetaFileDC() override;
    BOOL Create(LPCTSTR fileName = nullptr);
    HMETAFILE Close();
    void SetAttribDC(HDC h) override;

private:
    HDC m_ownAttrib = nullptr;
};

// A new memory recording context, or null after message 1076.
CMetaFileDC* CreateMetaFileDC();

class CMetaFile
{
public:
    // The picture size in millimetres.
    explicit CMetaFile(int widthMM = 1000, int heightMM = 1000) : m_width(widthMM), m_height(heightMM) {}
    virtual ~CMetaFile();
    CMetaFile(const CMetaFile&) = delete;
    CMetaFile& operator=(const CMetaFile&) = delete;

    // A recording context over a memory metafile (the caller passes it to Close), or null after
    // message 1076.
    CMetaFileDC* CreateDC();
    // Ends the recording and keeps its metafile; the context object is deleted in any case.
    void Close(CDC* dc);
    // Movable memory with a picture record (anisotropic, extents in 0.01 mm) and a copy of the
    // metafile, or the metafile itself; the object then forgets it.
    HGLOBAL GetMetaFilePict();
    HGLOBAL DetachMetaFilePict();
    BOOL SaveAs(LPCTSTR path = nullptr, BOOL report = TRUE);
    BOOL CopyToClipboard(BOOL emptyFirst = TRUE, CWnd* owner = nullptr);

    void SetSize(int widthMM, int heightMM)
    {
        m_width = widthMM;
        m_height = heightMM;
    }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    HMETAFILE GetHandle() const { return m_hMetaFile; }

    // The placeable header for a picture of that size: 22 bytes, checksum included. False when
    // the size does not fit the header's 16-bit box.
    static bool PlaceableHeader(int widthMM, int heightMM, BYTE out[22]);

protected:
    HMETAFILE m_hMetaFile = nullptr;
    int m_width;
    int m_height;

    HGLOBAL MakePict(HMETAFILE mf);
};
