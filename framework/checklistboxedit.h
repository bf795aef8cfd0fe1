#pragma once
// A check list box whose entries are renamed in place: a double click, a right press or Ctrl+E
// opens an edit field over the entry; Enter or a click elsewhere in the list takes the text,
// Escape or any other interruption cancels. The entry keeps its check mark.
#include "platform/mfc/ui/checklistbox.h"

constexpr int IDC_INPLACE_EDIT = 1000;
constexpr WORD INPLACE_ACCEPT = 0x1000, INPLACE_CANCEL = 0x1001;

class CCheckListBoxEdit : public CCheckListBox
{
public:
    // Starts editing the entry at client height y; nothing when no entry is there.
    void StartEdit(int y);
    // The edit field of the one edit the program runs, or null.
    static HWND EditField();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void EndEdit(bool accept);
};
