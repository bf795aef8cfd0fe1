#pragma once
// A view that is a tree control: the frame's pane shows the control itself.
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/treectrl.h"

class CTreeView : public CTreeCtrlT<CView>
{
    DECLARE_DYNAMIC(CTreeView)

public:
    CTreeCtrlT<CView>& GetTreeCtrl() { return *this; }
    const CTreeCtrlT<CView>& GetTreeCtrl() const { return *this; }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    DECLARE_MESSAGE_MAP()
};
