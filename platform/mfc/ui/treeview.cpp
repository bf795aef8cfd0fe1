#include "platform/mfc/ui/treeview.h"

IMPLEMENT_DYNAMIC(CTreeView, CView)

// the chain skips the view's painting: a window with a paint handler hides the control
BEGIN_MESSAGE_MAP(CTreeView, CWnd)
END_MESSAGE_MAP()

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = WC_TREEVIEW;
    return CView::PreCreateWindow(cs);
}
