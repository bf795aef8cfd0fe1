#pragma once
// The feature pack's toolbar as far as the framework needs it so far: buttons by command id,
// the framework's list of all toolbars, removing a command's buttons and laying out again.
#include "platform/mfc/ui/wnd.h"

#include <vector>

class CMFCToolBar : public CWnd
{
public:
    CMFCToolBar();
    ~CMFCToolBar() override;

    // The buttons of a toolbar resource by command id (0 is a separator).
    void SetButtons(const std::vector<UINT>& commands) { m_buttons = commands; }
    const std::vector<UINT>& GetButtons() const { return m_buttons; }
    int CommandToIndex(UINT command) const;
    BOOL RemoveButton(int index);
    // Called after buttons changed; a window lays its buttons out again.
    virtual void AdjustLayout() { ++m_layouts; }
    int LayoutCount() const { return m_layouts; }

    // Every toolbar that exists, in creation order.
    static const std::vector<CMFCToolBar*>& GetAllToolbars();
    // Removes every button of the command from every toolbar; true when any was removed.
    static bool RemoveCommandEverywhere(UINT command);

private:
    std::vector<UINT> m_buttons;
    int m_layouts = 0;
};
