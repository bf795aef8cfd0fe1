// The view's operations on radio buttons, check boxes and menus, for instruments.
#include "instruments/hotmenu.h"
#include "instruments/hottoggle.h"
#include "instruments/viview.h"

// Only the first match is set and the rest of its run is left alone, so a button already checked
// there stays checked; SelectRadio is the one that clears the others.
INT_PTR CVIView::PresetRadio(int id)
{
    const INT_PTR n = m_hotspots.GetSize();
    for (INT_PTR i = 0; i < n; ++i) {
        CHotspot* h = m_hotspots[i];
        if (h->m_type == kHotRadio && h->m_id == id) {
            static_cast<CHotRadio*>(h)->SetOn(TRUE);
            return i;
        }
    }
    return n;
}

void CVIView::SelectRadioById(int id)
{
    if (CHotspot* h = m_hotspots.FindByType(kHotRadio, id)) SelectRadio(static_cast<CHotRadio*>(h));
}

void CVIView::SelectRadio(CHotRadio* radio)
{
    const INT_PTR at = m_hotspots.IndexOf(radio);
    if (at < 0) return;
    // False ends the walk at the first control that is not a radio button; a button already off
    // still gives true, so the walk goes on. With radio buttons at 3 to 5 only, selecting 4
    // unchecks 3 and stops at 2, then unchecks 5 and stops at 6.
    auto uncheck = [&](INT_PTR i) {
        if (m_hotspots[i]->m_type != kHotRadio) return false;
        auto* r = static_cast<CHotRadio*>(m_hotspots[i]);
        if (r->IsOn()) {
            r->SetOn(FALSE);
            RedrawHotspot(r, TRUE);
        }
        return true;
    };
    for (INT_PTR i = at - 1; i >= 0 && uncheck(i); --i) {
    }
    for (INT_PTR i = at + 1; i < m_hotspots.GetSize() && uncheck(i); ++i) {
    }
    radio->SetOn(TRUE);
    RedrawHotspot(radio, TRUE);
}

BOOL CVIView::IsRadioChecked(int id) const
{
    const CHotspot* h = m_hotspots.FindByType(kHotRadio, id);
    return h && static_cast<const CHotRadio*>(h)->IsOn();
}

void CVIView::SetCheckById(int id, BOOL on)
{
    for (CHotspot* h : m_hotspots) {
        if (h->m_type != kHotCheck || h->m_id != id) continue;
        auto* c = static_cast<CHotCheck*>(h);
        // The negations reduce both values to plain truth, so an on of 2 counts as equal to TRUE
        // and an unchanged box is not painted.
        if (!c->IsOn() == !on) continue;
        c->SetOn(on);
        RedrawHotspot(c, TRUE);
    }
}

void CVIView::SetMenuSelection(int id, int index)
{
    if (CHotspot* h = m_hotspots.FindByType(kHotMenu, id)) static_cast<CHotMenu*>(h)->SetSelection(index);
}
