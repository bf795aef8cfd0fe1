#pragma once
// The framework's OLE document: here a plain document. The program embeds no OLE items in its
// documents, so the item list stays empty and compound-file storage is only a flag.
#include "platform/mfc/ui/frame.h"

class COleDocument : public CDocument
{
    DECLARE_DYNAMIC(COleDocument)

public:
    COleDocument() = default;
    ~COleDocument() override = default;

    void EnableCompoundFile(BOOL enable = TRUE) { m_bCompoundFile = enable; }
    BOOL IsCompoundFile() const { return m_bCompoundFile; }
    // No items are ever embedded.
    BOOL HasBlankItems() const { return FALSE; }
    int GetItemCount() const { return 0; }

protected:
    BOOL m_bCompoundFile = FALSE;
};
