#include "instruments/hotstatus.h"

#include "instruments/viskinmanager.h"

CHotStatus::CHotStatus()
{
    InitType(kHotStatus);
    CVISkinManager* skin = GetSkinManager();
    // a skin without lamp styles still leaves the lamp a style to take
    m_pStyle = skin->FindStatusStyle(0);
    if (!m_pStyle) m_pStyle = skin->GetDefaultStatusStyle();
    m_width = m_height = m_pStyle->m_size;
    RecalcRect();
}

void CHotStatus::SetStyle(int index)
{
    m_ownStyle.reset();
    m_status.ownStyle = 0;
    m_pStyle = GetSkinManager()->GetStatusStyle(index);
    m_status.styleIndex = index;
    m_width = m_height = m_pStyle->m_size;
    RecalcRect();
}

BOOL CHotStatus::SetState(BYTE state)
{
    if (state == m_state) return FALSE;
    m_state = state;
    return TRUE;
}

BOOL CHotStatus::Reset()
{
    const BOOL wasLit = m_state != 0;
    m_state = 0;
    return wasLit;
}

void CHotStatus::Serialize(CArchive& ar)
{
    CHotspot::Serialize(ar);
    m_status.Serialize(ar, m_ownStyle);
    if (ar.IsStoring() || m_status.ownStyle == 1) return;
    m_ownStyle.reset();
    // the layout's rectangle stays; a style index the skin lacks falls back to the skin's first
    // style, so that the layout still loads
    CVISkinManager* skin = GetSkinManager();
    m_pStyle = skin->FindStatusStyle(m_status.styleIndex);
    if (!m_pStyle) m_pStyle = skin->GetDefaultStatusStyle();
    m_width = m_height = m_pStyle->m_size;
}

BOOL CHotStatus::SetOrigin(int x, int y)
{
    CHotspot::SetOrigin(x, y);
    RecalcRect();
    return TRUE;
}
