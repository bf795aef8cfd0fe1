#pragma once
// Drag and drop as a source: the framework's data source, offering Unicode and ANSI text for
// another program to take. Only text is offered; the window system carries it as UTF-8
// "text/plain" and as "text/plain;charset=windows-<page>" in the process's ANSI page.
#include "platform/mfc/ui/commdlg.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;

// What one drag offers, in the window system's form.
struct DragOffer
{
    std::vector<std::pair<std::string, std::vector<BYTE>>> formats;  // type and bytes, in order
    DROPEFFECT allowed = DROPEFFECT_NONE;
    // The bytes of a type, or null.
    const std::vector<BYTE>* Find(const std::string& type) const;
};

// Takes the place of the real drag in tests: it gets what the drag would offer and answers the
// effect. Null restores the real drag.
using DragDropHook = std::function<DROPEFFECT(const DragOffer&)>;
void AfxSetDragDropHook(DragDropHook hook);

class COleDataSource
{
public:
    COleDataSource() = default;
    ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes the block: CF_UNICODETEXT as UTF-16 or CF_TEXT as bytes in the ANSI page, each up to
    // its terminator. Other formats are refused (the block is freed) and give false.
    BOOL CacheGlobalData(UINT format, HGLOBAL data);
    void Empty();
    // What a drag would offer now.
    DragOffer GetOffer(DROPEFFECT allowed) const;

    // Holds while the left button is down; once the cursor leaves the start rectangle (screen
    // coordinates; the system's drag distance around the cursor when null) the drag runs until
    // the drop. DROPEFFECT_NONE when the button goes up first or nothing is offered. User
    // interface thread only.
    DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          const RECT* startRect = nullptr);

private:
    std::u16string m_unicode;
    std::string m_ansi;
    bool m_hasUnicode = false, m_hasAnsi = false;
};

// A text offered for copying only, as Unicode and as ANSI text; what the controls whose text
// can be dragged out call from their button press.
DROPEFFECT AfxDragTextCopy(const CString& text);
