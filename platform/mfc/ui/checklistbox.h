#pragma once
// A list box with a check box left of each entry's text. The box must be owner-drawn with
// strings; the check state lives with the entry and moves with it when entries are inserted or
// deleted.
#include "platform/mfc/ui/controls.h"

#include <vector>

class CCheckListBox : public CListBox
{
public:
    int GetCheck(int index) const;
    void SetCheck(int index, int check);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    // Where the check box of an entry with this rectangle is drawn.
    static RECT CheckBoxRect(const RECT& item);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    std::vector<int> m_checks;
};
