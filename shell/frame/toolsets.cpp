// The main frame's toolset change: tear-down of the current card object and plug-ins, the probe
// of the interface, the card's set-up with its views and view table, the plug-ins and tool
// items of the toolset; and the card's status reports.
#include "cards/interface/cardcatalogue.h"
#include "hardware/verface.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/afx.h"
#include "resources/praxium/ids/hardware.h"
#include "resources/praxium/ids/shell.h"
#include "shell/frame/mainframe.h"
#include "shell/frame/theapp.h"
#include "shell/userdatabase.h"

namespace {
CMainFrame::ProbeFunction& ProbeOverride()
{
    // A local static is built on first use, and returning it by reference lets SetProbe assign to
    // it.
    static CMainFrame::ProbeFunction probe;
    return probe;
}

// A card view whose chart is not part of this program yet: an empty face.
class CEmptyPaneView : public CView
{
    DECLARE_DYNCREATE(CEmptyPaneView)

public:
    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, ::GetSysColor(COLOR_WINDOW));
    }
};
IMPLEMENT_DYNCREATE(CEmptyPaneView, CView)
}  // namespace

void CMainFrame::SetProbe(ProbeFunction probe) { ProbeOverride() = std::move(probe); }

StreamHandle CMainFrame::Probe()
{
    // An installed override replaces the whole probe, so no interface is touched.
    if (ProbeOverride()) return ProbeOverride()();
    // a plain interface object opens the link and identifies the unit, then hands the stream on
    CVerface probe;
    probe.SetShell(&m_hostShell);
    // When the connection is given up, a null stream is attached, so that the release and the
    // detaching below still have a stream to work on.
    if (probe.Connect(true, false) == CVerface::kGaveUp) probe.AttachStream(std::make_shared<CStreamNUL>());
    probe.SendRelease();
    // The stream is taken out of the local object before that is destroyed; the new card carries
    // on with it.
    StreamHandle stream = probe.DetachStream();
    // Callers can rely on a stream that is never null.
    if (!stream) stream = std::make_shared<CStreamNUL>();
    return stream;
}

LRESULT CMainFrame::OnCommNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kCommNotifyToolset) {
        // The cast through short keeps the sign: a low word of 0xFFFF becomes -1, not 65535.
        int id = static_cast<int>(static_cast<short>(LOWORD(lParam)));
        XmlNode element = FindToolset(id);
        if (!element.IsNull()) id = element.GetAttributeInt(u"Alias", id);
        // Compared after the alias is resolved: if 30 is an alias of 5 and 5 is current, a request
        // for 30 changes nothing.
        if (id == m_nCurrentToolset) return 0;
        if (CDocument* doc = GetActiveDocument()) {
            doc->SaveModified();
            doc->SetModifiedFlag(FALSE);
        }
        SelectToolset(id);
        // Stores the member and not id, because SelectToolset may have settled on another number,
        // such as 0 for an unknown toolset.
        if (CUserDataBase* store = GetUserDataStore()) store->SetToolset(m_nCurrentToolset);
        m_nCurrentViewId = 0;
        if (!m_viewTable.empty()) SwitchView(m_viewTable.front().command);
        return 0;
    }
    UINT text = 0;
    // Codes 1 and 3 only change the idle message; 2, 5 and codes without a case also update the
    // views, with the code as the hint.
    bool update = true;
    switch (wParam) {
    case 1:
        text = IDS_WAITING_TRIGGER;
        update = false;
        break;
    case 2:
        text = IDS_MEASURING_VALUES;
        break;
    case 3:
        text = IDS_READING_VALUES;
        update = false;
        break;
    case 5:
        if (m_pCard) m_pCard->EndPolling();
        SetIdleMessage(0);
        break;
    case kCommNotifyLinkLost:
        // no interface until the next toolset change probes again
        if (m_pCard && !m_pCard->IsConnected()) SetIdleMessage(IDS_NO_INTERFACE_CONNECTED);
        return 0;
    default:
        break;
    }
    if (text) SetIdleMessage(text);
    if (update)
        if (CDocument* doc = GetActiveDocument()) doc->UpdateAllViews(nullptr, static_cast<LPARAM>(wParam), nullptr);
    (void)lParam;
    return 0;
}

void CMainFrame::CloseCardObject()
{
    // Instruments are closed before polling stops. Without a CVerface card there is nothing to do,
    // which makes a repeated call harmless.
    if (!m_pCard) return;
    m_pCard->CloseAllInstruments();
    m_pCard->StopPolling();
}

void CMainFrame::DeleteCardObject()
{
    CloseCardObject();
    m_card.reset();
    m_pCard = nullptr;
}

void CMainFrame::SetCurrentCard(CardPtr card)
{
    DeleteCardObject();
    // m_pCard is a non-owning view of the object in m_card. It has to be taken before the move,
    // which empties card, and it is null if the object is no CVerface.
    m_pCard = dynamic_cast<CVerface*>(card.get());
    m_card = std::move(card);
    if (m_pCard) m_pCard->SetShell(&m_hostShell);
}

void CMainFrame::SetupGenericCard(StreamHandle stream)
{
    cards::SetupGenericCard(*this, std::move(stream));
    SetCardToolbars(GenericTable());
}

// Tears down the old state first: card, plug-ins, document contents, then view slots. A card
// toolset is then probed and set up, any other gets plug-ins only, and an unknown one ends as 0
// with the generic toolbars.
void CMainFrame::SelectToolset(int id)
{
    DeleteCardObject();
    m_plugIns.UnloadPlugIns();
    if (CDocument* doc = GetActiveDocument()) doc->DeleteContents();
    FreeViewSlots();
    XmlNode named = FindToolset(id);
    if (!named.IsNull()) id = named.GetAttributeInt(u"Alias", id);
    if (IsCardToolset(id)) {
        StreamHandle stream = Probe();
        XmlNode element = FindToolset(id);
        // "Base" names the card whose set-up is used. For toolset 40 with Base 7,
        // m_nCurrentToolset is 7 while the card is set up and becomes 40 at the end.
        const int card = element.IsNull() ? id : element.GetAttributeInt(u"Base", id);
        m_nCurrentToolset = card;
        if (card == 1 || card == 2 || !cards::catalogue::HasRow(card)) {
            SetupGenericCard(std::move(stream));
            // A card number without a catalogue row gets the generic card and counts as toolset 0;
            // 1 and 2 are generic by intent and keep their id.
            if (card != 1 && card != 2) id = 0;
        } else {
            cards::SetupCard(*this, card, std::move(stream));
        }
        if (!element.IsNull()) m_plugIns.LoadPlugIns(element);
        BuildToolsMenu(id);
        m_nCurrentToolset = id;
        SetIdleMessage(m_pCard && !m_pCard->IsConnected() ? IDS_NO_INTERFACE_CONNECTED : 0);
        return;
    }
    SetIdleMessage(0);
    XmlNode element = FindToolset(id);
    if (!element.IsNull()) {
        const int loaded = m_plugIns.LoadPlugIns(element);
        // The plug-in toolbars are used only if at least one plug-in was loaded.
        SetCardToolbars(loaded > 0 ? PlugInTable() : GenericTable());
        BuildToolsMenu(id);
        m_nCurrentToolset = id;
    } else {
        SetCardToolbars(GenericTable());
        m_nCurrentToolset = 0;
    }
}

// Returns the index of the first new slot: with 1 slot present and n = 3 it returns 1 and the
// table grows to 4. A negative n adds none. Resizing may move the entries, so keep indices, not
// pointers.
int CMainFrame::AllocViewSlots(int n)
{
    const int first = static_cast<int>(m_slots.size());
    m_slots.resize(m_slots.size() + static_cast<size_t>(std::max(n, 0)));
    m_slotStates.resize(m_slots.size());
    return first;
}

// Slot 0 holds the course and survives; the windows of the slots from 1 on are destroyed.
void CMainFrame::FreeViewSlots()
{
    if (m_nCurrentSlot > 0) {
        // the course goes back into the splitter before the card's windows go
        m_nCurrentSlot = -1;
        ShowSlot(0);
    }
    for (size_t i = 1; i < m_slots.size(); ++i) {
        for (CWnd* w : {m_slots[i].bar, m_slots[i].view}) {
            if (!w) continue;
            // Must be asked before DestroyWindow: a view has deleted itself by then, and w would
            // point to freed memory.
            const bool view = dynamic_cast<CView*>(w) != nullptr;
            if (w->GetSafeHwnd()) w->DestroyWindow();
            // views delete themselves with their window; bars are the frame's
            if (!view) delete w;
        }
    }
    if (!m_slots.empty()) {
        m_slots.resize(1);
        // Kept the same length as m_slots, since both are indexed by the same slot number.
        m_slotStates.resize(1);
    }
}

// Returns null for a class name that is not registered. With unmirrored set, the right-to-left
// layout style is removed from the new window.
CWnd* CMainFrame::CreatePaneView(const char* runtimeClassName, bool unmirrored)
{
    CRuntimeClass* cls = CRuntimeClass::FromName(runtimeClassName);
    if (!cls) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = GetActiveDocument();
    context.m_pCurrentFrame = this;
    context.m_pNewViewClass = cls;
    CWnd* wnd = AfxCreatePaneWindow(&context, &m_wndSplitter, WS_CHILD | WS_BORDER, CRect(0, 0, 0, 0), kPaneViewId);
    if (wnd && unmirrored) wnd->ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    return wnd;
}

CWnd* CMainFrame::CreateScopeView(int slot, CVerDevice*)
{
    // the scope chart and its control bar are not part of this program yet: an empty chart
    CWnd* view = CreatePaneView("CEmptyPaneView", true);
    // The view is entered in the table only for a slot that AllocViewSlots has already created; it
    // is returned in either case.
    if (view && slot >= 0 && slot < static_cast<int>(m_slots.size())) {
        m_slots[static_cast<size_t>(slot)].view = view;
        m_slotStates[static_cast<size_t>(slot)].draggable = false;
    }
    return view;
}

CWnd* CMainFrame::CreateSpectrumView(int slot, CVerDevice* spectrum) { return CreateScopeView(slot, spectrum); }
