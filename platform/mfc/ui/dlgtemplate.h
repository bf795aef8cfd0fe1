#pragma once
// The dialog template formats (DIALOG and DIALOGEX) read into a plain description.
#include "platform/mfc/cstring.h"

#include <optional>
#include <vector>

struct DialogItemTemplate
{
    DWORD helpId = 0, exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    CString className;     // a name; the standard classes of the ordinal form are named ("Button", ...)
    CString title;         // text, unless titleOrdinal is set
    int titleOrdinal = -1; // a resource id (icons and bitmaps of statics)
    std::vector<BYTE> extra;
};

struct DialogTemplate
{
    bool extended = false;
    DWORD helpId = 0, exStyle = 0, style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    CString menuName;
    int menuOrdinal = -1;
    CString className;
    int classOrdinal = -1;
    CString title;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    CString typeface;
    std::vector<DialogItemTemplate> items;

    // Reads template bytes; nothing for bytes that are not a whole template.
    static std::optional<DialogTemplate> Parse(const BYTE* data, size_t size);
};
