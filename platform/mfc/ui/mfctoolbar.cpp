#include "platform/mfc/ui/mfctoolbar.h"

#include <algorithm>

namespace {
std::vector<CMFCToolBar*>& AllToolbars()
{
    static std::vector<CMFCToolBar*> all;
    return all;
}
}  // namespace

CMFCToolBar::CMFCToolBar() { AllToolbars().push_back(this); }

CMFCToolBar::~CMFCToolBar()
{
    auto& all = AllToolbars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

int CMFCToolBar::CommandToIndex(UINT command) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == command) return static_cast<int>(i);
    return -1;
}

BOOL CMFCToolBar::RemoveButton(int index)
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) return FALSE;
    m_buttons.erase(m_buttons.begin() + index);
    return TRUE;
}

const std::vector<CMFCToolBar*>& CMFCToolBar::GetAllToolbars() { return AllToolbars(); }

bool CMFCToolBar::RemoveCommandEverywhere(UINT command)
{
    bool any = false;
    for (CMFCToolBar* bar : AllToolbars()) {
        bool changed = false;
        for (int i = bar->CommandToIndex(command); i >= 0; i = bar->CommandToIndex(command)) {
            bar->RemoveButton(i);
            changed = true;
        }
        if (changed) {
            bar->AdjustLayout();
            any = true;
        }
    }
    return any;
}
