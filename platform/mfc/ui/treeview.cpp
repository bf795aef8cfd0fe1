#include "platform/mfc/ui/treeview.h"

IMPLEMENT_DYNAMIC(CTreeView, CView)

BEGIN_MESSAGE_MAP(CTreeView, CView)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = WC_TREEVIEW;
    return CView::PreCreateWindow(cs);
}
