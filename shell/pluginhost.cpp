/*
 * Keeps a list of COM plug-ins and passes the frame's events on to them. LoadPlugIns fills the
 * list; BuildPlugInMenus copies the plug-ins' menus under ids of the program and notes in
 * m_commandMap which plug-in and own id a new id stands for; the command calls translate back
 * through that map. The position in the list ties these together: the map, the help ids and the
 * order of instruments and workspace data depend on it, so the menus must be built again when the
 * list changes. The routing loops run over a copy of the list, which keeps the plug-ins alive
 * during their calls.
 */
#include "shell/pluginhost.h"

#include "platform/mfc/ui/app.h"
#include "resources/praxium/ids/shell.h"

#include <climits>

namespace {

CString Name(IPraxiumPlugIn* p)
{
    CString name;
    p->GetName(&name);
    return name;
}

CString MenuTitle(IPraxiumPlugIn* p)
{
    CString title;
    p->GetMenuTitle(&title);
    return title;
}

CString InstrumentsTitle()
{
    CString title;
    title.LoadString(IDS_INSTRUMENTS_MENU);
    return title;
}

// The number of a link as the platform's text-to-integer reading takes it: blanks, a sign,
// decimal digits up to the first other character; no number is 0. Kept within int.
int LinkNumber(const CString& text)
{
    // For example " -12x" gives -12, while "abc" and an empty text give 0.
    const std::u16string& s = text.str();
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus sets the flag.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        n = n * 10 + (s[i] - u'0');
        // Stopping at the first value above INT_MAX also keeps the 64-bit sum from overflowing on
        // a long run of digits. The clamp comes before the sign, so the lowest result is -INT_MAX.
        if (n > INT_MAX) {
            n = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -n : n);
}

UINT InstrumentCommand(int number)
{
    // The sum is formed in 64 bits because a link number may be as large as INT_MAX; the
    // conversion to UINT then wraps instead of overflowing a signed int.
    return static_cast<UINT>(static_cast<long long>(kPlugInInstrumentBase) + number);
}

std::vector<CString> SplitAtColons(const CString& text)
{
    // Starting with one empty part means the result is never empty, so callers may read the first
    // part unchecked. "a:3" gives two parts, "a:" gives "a" and an empty one.
    std::vector<CString> parts(1);
    for (char16_t c : text.str()) {
        if (c == u':') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

CString ItemText(HMENU menu, int position)
{
    // The first call only measures. The buffer has one character more for the terminating null,
    // which the resize below cuts off again.
    int n = GetMenuString(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    GetMenuString(menu, static_cast<UINT>(position), text.data(), n + 1, MF_BYPOSITION);
    text.resize(static_cast<size_t>(n));
    return CString(std::move(text));
}

// Moves the item at the position of one menu to the end of another, a popup with its submenu.
void MoveItemToEnd(HMENU from, int position, HMENU to)
{
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    GetMenuItemInfo(from, static_cast<UINT>(position), TRUE, &info);
    CString text = ItemText(from, position);
    // The state bits have the same values as the menu flags, so they can go straight into
    // AppendMenu; others, such as the highlight, are left behind.
    UINT flags = info.fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (info.hSubMenu) {
        AppendMenu(to, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(info.hSubMenu), text);
    } else if (info.fType & MFT_SEPARATOR) {
        AppendMenu(to, MF_SEPARATOR, 0, nullptr);
    } else {
        AppendMenu(to, flags | MF_STRING, info.wID, text);
    }
    // AppendMenu got only the state bits, so type bits such as the radio mark are set afterwards
    // on the item just added, the last one.
    MENUITEMINFO type;
    type.fMask = MIIM_FTYPE;
    type.fType = info.fType;
    SetMenuItemInfo(to, static_cast<UINT>(GetMenuItemCount(to) - 1), TRUE, &type);
}

int PositionOf(HMENU menu, UINT id)
{
    const int n = GetMenuItemCount(menu);
    // Popups are passed over because GetMenuItemID has no command id for them. Unlike the calls by
    // command id, this looks at the top level only and not into submenus.
    for (int i = 0; i < n; ++i)
        if (!GetSubMenu(menu, i) && GetMenuItemID(menu, i) == id) return i;
    return -1;
}

}  // namespace

// ---- loading ----------------------------------------------------------------------------------

int CPlugInHost::LoadPlugIns(const XmlNode& toolset)
{
    // Plug-ins are added behind those already in the list; nothing is cleared here, so a toolset
    // change needs UnloadPlugIns first.
    if (toolset.IsNull()) return 0;
    CWaitCursor wait;
    const XmlNodeList elements = toolset.SelectNodes(u"PlugIn");
    const long count = elements.IsNull() ? 0 : elements.GetLength();
    int loaded = 0;
    for (long i = 0; i < count; ++i) {
        const XmlNode element = elements.GetItem(i);
        CLSID clsid;
        if (FAILED(CLSIDFromString(element.GetText(), &clsid))) continue;
        CPraxiumPlugIn record;
        IPraxiumPlugIn* created = nullptr;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IPraxiumPlugIn,
                                    reinterpret_cast<void**>(&created))) ||
            !created)
            continue;
        // Attach takes over the reference CoCreateInstance returned without adding one, so leaving
        // the loop body early is enough to release the object.
        record.m_pPlugIn.Attach(created);
        if (!created->Initialize()) continue;  // the record releases it
        record.m_bSubMenu = element.GetAttributeBool(u"SubMenu", true);
        record.m_nMenu = element.GetAttributeInt(u"Menu", 0);
        // The record joins the list before SetMainWindow runs, so a plug-in that reaches the host
        // from that call is already found there.
        m_plugIns.push_back(record);
        created->SetMainWindow(m_frame.GetMainWindowHandle(), TRUE);
        ++loaded;
    }
    return loaded;
}

void CPlugInHost::UnloadPlugIns()
{
    // Terminate runs on all of them while the list still holds its references; the objects are let
    // go afterwards. The map is emptied first because its entries are indexes into that list.
    for (const CPraxiumPlugIn& r : Snapshot()) r.m_pPlugIn->Terminate();
    m_commandMap.clear();
    m_plugIns.clear();
}

// ---- menus ------------------------------------------------------------------------------------

// A copy of the plug-in's menu with ids of the program: the plug-in's own menu keeps its ids, so
// a second build of the menus maps the same items again.
HMENU CPlugInHost::CopyRenumbered(HMENU source, int plugIn, UINT& nextId)
{
    HMENU copy = CreatePopupMenu();
    const int n = GetMenuItemCount(source);
    for (int pos = 0; pos < n; ++pos) {
        MENUITEMINFO info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        if (!GetMenuItemInfo(source, static_cast<UINT>(pos), TRUE, &info)) continue;
        const CString text = ItemText(source, pos);
        const UINT state = info.fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
        if (info.hSubMenu) {
            // The counter is passed by reference through the recursion, so the items of a submenu
            // get their numbers before the items that follow it, and two plug-ins never share an
            // id.
            HMENU sub = CopyRenumbered(info.hSubMenu, plugIn, nextId);
            AppendMenu(copy, state | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text);
        } else if (info.fType & MFT_SEPARATOR) {
            AppendMenu(copy, MF_SEPARATOR, 0, nullptr);
            continue;
        } else {
            const UINT id = nextId++;
            // The index goes into the high word and the plug-in's own id into the low one: id 101
            // of plug-in 2 is stored as 0x00020065. An own id keeps its low 16 bits only.
            m_commandMap[id] = MAKELONG(static_cast<WORD>(info.wID), static_cast<WORD>(plugIn));
            AppendMenu(copy, state | MF_STRING, id, text);
        }
        MENUITEMINFO type;
        type.fMask = MIIM_FTYPE;
        type.fType = info.fType;
        SetMenuItemInfo(copy, static_cast<UINT>(GetMenuItemCount(copy) - 1), TRUE, &type);
    }
    return copy;
}

// Into the target: behind a separator in front of the placeholder (when the target has one), as
// a popup titled by the plug-in's menu title, or with SubMenu off its items at the end.
void CPlugInHost::PlaceMenu(HMENU target, int plugIn, HMENU menu)
{
    const CPraxiumPlugIn& r = m_plugIns[static_cast<size_t>(plugIn)];
    const int placeholder = PositionOf(target, kInstrumentsPlaceholder);
    // The separator takes the placeholder's position and moves the placeholder down by one; the
    // plug-in's items themselves are added at the end of the target.
    if (placeholder >= 0) InsertMenu(target, static_cast<UINT>(placeholder), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    if (r.m_bSubMenu) {
        CString title = MenuTitle(r.m_pPlugIn);
        if (title.IsEmpty()) title = InstrumentsTitle();
        AppendMenu(target, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), title);
        return;
    }
    const int n = GetMenuItemCount(menu);
    // AppendMenu does not take the item out of the source menu, so the positions stay valid during
    // the whole loop.
    for (int pos = 0; pos < n; ++pos) MoveItemToEnd(menu, pos, target);
    // the popups moved over; the emptied copy goes
    while (GetMenuItemCount(menu) > 0) RemoveMenu(menu, 0, MF_BYPOSITION);
    // DestroyMenu also destroys the submenus still attached. That is why the items were taken out
    // with RemoveMenu, which leaves a popup intact; otherwise the target would be left with dead
    // submenu handles.
    DestroyMenu(menu);
}

HMENU CPlugInHost::BuildPlugInMenus(HMENU viewInstrumentsMenu)
{
    if (m_plugIns.empty()) return viewInstrumentsMenu;
    // Numbering starts again at the first id on each build, so old entries must go, or an id could
    // still lead to an item of an earlier build.
    m_commandMap.clear();
    UINT nextId = kFirstPlugInCommand;
    std::vector<HMENU> menus;
    for (size_t i = 0; i < m_plugIns.size(); ++i) {
        HMENU own = m_plugIns[i].m_pPlugIn->GetMenu(m_plugIns[i].m_nMenu);
        // A plug-in without a usable menu still gets an entry, a null one, so that the position in
        // this list remains the plug-in's index for PlaceMenu.
        menus.push_back(own && IsMenu(own) ? CopyRenumbered(own, static_cast<int>(i), nextId) : nullptr);
    }
    // A single plug-in's copy becomes the instruments menu itself, without a popup level around
    // it. It may be null here, which InsertInstrumentsMenu accepts.
    if (!viewInstrumentsMenu && m_plugIns.size() == 1) return menus[0];
    HMENU target = viewInstrumentsMenu ? viewInstrumentsMenu : CreatePopupMenu();
    for (size_t i = 0; i < menus.size(); ++i)
        if (menus[i]) PlaceMenu(target, static_cast<int>(i), menus[i]);
    return target;
}

void CPlugInHost::InsertInstrumentsMenu(HMENU menuBar, HMENU instrumentsMenu)
{
    if (!menuBar || !instrumentsMenu) return;
    int lastPopup = -1;
    const int n = GetMenuItemCount(menuBar);
    for (int i = 0; i < n; ++i)
        if (GetSubMenu(menuBar, i)) lastPopup = i;
    // In a bar with File, Edit and Help the new popup takes position 2 and Help moves to 3.
    // Without a popup the position -1 makes InsertMenu append.
    InsertMenu(menuBar, lastPopup >= 0 ? static_cast<UINT>(lastPopup) : static_cast<UINT>(-1),
               MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(instrumentsMenu), InstrumentsTitle());
}

void CPlugInHost::SetUpHelpEntries(HMENU menu)
{
    // GetMenuState answers -1 when neither the menu nor its submenus have the item, and then there
    // is nothing to set up.
    if (!menu || GetMenuState(menu, kFirstPlugInHelpCommand, MF_BYCOMMAND) == static_cast<UINT>(-1)) return;
    ModifyMenu(menu, kFirstPlugInHelpCommand, MF_BYCOMMAND | MF_STRING, kFirstPlugInHelpCommand, InstrumentsTitle());
    const size_t n = m_plugIns.size();
    if (n == 0) {
        // Without plug-ins the entry remains for a toolset with hardware, since it then serves the
        // card's instruments.
        if (!m_frame.IsCardToolset()) DeleteMenu(menu, kFirstPlugInHelpCommand, MF_BYCOMMAND);
        return;
    }
    if (n == 1) return;
    ModifyMenu(menu, kFirstPlugInHelpCommand, MF_BYCOMMAND | MF_STRING, kFirstPlugInHelpCommand,
               u"&" + MenuTitle(m_plugIns[0].m_pPlugIn));
    // the help range ends at 0x700A: further plug-ins get no entry
    const size_t entries = std::min<size_t>(n, kLastPlugInHelpCommand - kFirstPlugInHelpCommand + 1);
    // Each entry goes in front of the item 0x7000, which therefore ends up last: three plug-ins
    // appear as 0x7001, 0x7002, 0x7000. The ids still match the list positions OpenPlugInHelp
    // computes.
    for (size_t i = 1; i < entries; ++i)
        InsertMenu(menu, kFirstPlugInHelpCommand, MF_BYCOMMAND | MF_STRING,
                   kFirstPlugInHelpCommand + static_cast<UINT>(i), u"&" + MenuTitle(m_plugIns[i].m_pPlugIn));
}

bool CPlugInHost::LookUpCommand(UINT id, int& plugIn, UINT& ownId) const
{
    auto it = m_commandMap.find(id);
    if (it == m_commandMap.end()) return false;
    plugIn = HIWORD(it->second);
    ownId = LOWORD(it->second);
    // The map may be older than the list, so the index is checked before callers use it to reach
    // into m_plugIns.
    return plugIn < GetPlugInCount();
}

// ---- routing ----------------------------------------------------------------------------------

void CPlugInHost::RunPlugInCommand(UINT id)
{
    int index;
    UINT own;
    if (!LookUpCommand(id, index, own)) return;
    // The local pointer holds a reference of its own, so the plug-in outlives the call even if the
    // command empties the list.
    CComPtr<IPraxiumPlugIn> p = m_plugIns[static_cast<size_t>(index)].m_pPlugIn;
    if (p->IsEnabled()) p->OnCmdMsg(own, CN_COMMAND, nullptr, nullptr);
}

void CPlugInHost::UpdatePlugInCommand(CCmdUI* cmdUI)
{
    int index;
    UINT own;
    if (!cmdUI || !LookUpCommand(cmdUI->m_nID, index, own)) return;
    CComPtr<IPraxiumPlugIn> p = m_plugIns[static_cast<size_t>(index)].m_pPlugIn;
    const UINT id = cmdUI->m_nID;
    cmdUI->m_nID = own;
    p->OnCmdMsg(own, CN_UPDATE_COMMAND_UI, cmdUI, nullptr);
    // The caller's object gets the program's id back, so code that goes on using it sees the item
    // it asked about.
    cmdUI->m_nID = id;
}

bool CPlugInHost::OpenPlugInLink(const CString& link)
{
    const std::vector<CString> parts = SplitAtColons(link);
    // "Name:3" goes to all enabled plug-ins of that name, not just the first. Any other number of
    // parts falls through to the code below, which reads the first part as the number.
    if (parts.size() == 2) {
        bool reached = false;
        const UINT command = InstrumentCommand(LinkNumber(parts[1]));
        for (const CPraxiumPlugIn& r : Snapshot())
            if (Name(r.m_pPlugIn) == parts[0] && r.m_pPlugIn->IsEnabled()) {
                r.m_pPlugIn->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
                reached = true;
            }
        return reached;
    }
    const UINT command = InstrumentCommand(LinkNumber(parts[0]));
    // While a card object exists its answer is final; a refusal is not offered to the plug-ins.
    if (m_frame.HasCardObject()) return m_frame.ShowCardInstrument(command);
    if (m_plugIns.size() == 1) {
        CComPtr<IPraxiumPlugIn> p = m_plugIns[0].m_pPlugIn;
        if (p->IsEnabled()) {
            p->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
            return true;
        }
    }
    return false;
}

bool CPlugInHost::GetPlugInProperty(const CString& name, int id, CString& value)
{
    value.Empty();
    for (const CPraxiumPlugIn& r : Snapshot())
        if (Name(r.m_pPlugIn) == name) return r.m_pPlugIn->IsEnabled() && r.m_pPlugIn->GetProperty(id, &value);
    return false;
}

bool CPlugInHost::SetPlugInProperty(const CString& name, int id, const CString& value)
{
    for (const CPraxiumPlugIn& r : Snapshot())
        if (Name(r.m_pPlugIn) == name) return r.m_pPlugIn->IsEnabled() && r.m_pPlugIn->SetProperty(id, &value);
    return false;
}

HRESULT CPlugInHost::ScriptGetProperty(const CString& name, SHORT id, CString& value)
{
    value.Empty();
    if (name.IsEmpty() && !m_plugIns.empty()) return E_FAIL;
    // A plug-in may have written to the text before it refused, so it is emptied again.
    if (!GetPlugInProperty(name, id, value)) value.Empty();
    return S_OK;
}

HRESULT CPlugInHost::ScriptSetProperty(const CString& name, SHORT id, const CString& value, bool& result)
{
    result = false;
    if (name.IsEmpty() && !m_plugIns.empty()) return E_FAIL;
    result = SetPlugInProperty(name, id, value);
    return S_OK;
}

bool CPlugInHost::PlugInsInterfaceCommand(int kind, const CString& text)
{
    for (const CPraxiumPlugIn& r : Snapshot())
        if (r.m_pPlugIn->IsEnabled() && r.m_pPlugIn->SetProperty(kind, &text)) return true;
    return false;
}

BOOL CPlugInHost::PlugInsOnIdle()
{
    for (const CPraxiumPlugIn& r : Snapshot()) r.m_pPlugIn->OnIdle();
    // In MFC, FALSE means that no further idle time is requested. Plug-ins are called here whether
    // enabled or not.
    return FALSE;
}

bool CPlugInHost::PlugInsPreTranslateMessage(MSG* msg)
{
    for (const CPraxiumPlugIn& r : Snapshot())
        if (r.m_pPlugIn->PreTranslateMessage(msg)) return true;
    return false;
}

bool CPlugInHost::OpenPlugInHelp(UINT id)
{
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // id. An existing plug-in without a help file still counts as handled.
    if (id < kFirstPlugInHelpCommand || id - kFirstPlugInHelpCommand >= m_plugIns.size()) return false;
    CComPtr<IPraxiumPlugIn> p = m_plugIns[id - kFirstPlugInHelpCommand].m_pPlugIn;
    CString file;
    p->GetHelpFile(&file);
    if (!file.IsEmpty()) m_frame.ShowHelpFile(file);
    return true;
}

// ---- instruments ------------------------------------------------------------------------------

bool CPlugInHost::AnyInstrumentVisible()
{
    if (m_frame.HasCardObject() && m_frame.AnyCardInstrumentVisible()) return true;
    for (const CPraxiumPlugIn& r : Snapshot())
        if (r.m_pPlugIn->AnyInstrumentVisible()) return true;
    return false;
}

void CPlugInHost::ToggleAllInstruments()
{
    // The state is read once before anything changes. One visible instrument is enough to make the
    // command hide them all.
    const bool show = !AnyInstrumentVisible();
    if (m_frame.HasCardObject()) m_frame.ShowCardInstruments(show);
    for (const CPraxiumPlugIn& r : Snapshot()) {
        if (show) r.m_pPlugIn->ShowInstruments();
        else r.m_pPlugIn->HideInstruments();
    }
}

void CPlugInHost::ToggleInstrumentAt(UINT id)
{
    if (id < kFirstInstrumentMenuCommand || id > kLastInstrumentMenuCommand) return;
    // The menu position is counted down through the card and then the plug-ins. With 4 card
    // instruments and plug-ins having 2 and 3, command 10907 is index 7, then 3 after the card,
    // then 1 after the first plug-in: the second plug-in toggles its instrument 1.
    int index = static_cast<int>(id - kFirstInstrumentMenuCommand);
    const int card = m_frame.HasCardObject() ? m_frame.GetCardInstrumentCount() : 0;
    if (index < card) {
        m_frame.ToggleCardInstrument(index);
        return;
    }
    index -= card;
    for (const CPraxiumPlugIn& r : Snapshot()) {
        const int n = r.m_pPlugIn->GetInstrumentCount();
        if (index < n) {
            r.m_pPlugIn->ToggleInstrument(index);
            return;
        }
        // A negative count is taken as 0; subtracting it would raise the index and select the
        // wrong instrument.
        index -= n > 0 ? n : 0;
    }
}

void CPlugInHost::AppendInstrumentMenus(CMenu* menu, UINT* nextId)
{
    // The same id counter is handed on in list order, the order in which ToggleInstrumentAt counts
    // the instruments off.
    for (const CPraxiumPlugIn& r : Snapshot()) r.m_pPlugIn->AppendInstrumentMenu(menu, nextId);
}

// ---- workspace --------------------------------------------------------------------------------

void CPlugInHost::SerializePlugIns(CArchive& ar)
{
    const std::vector<CPraxiumPlugIn> plugIns = Snapshot();
    const LONG count = static_cast<LONG>(plugIns.size());
    if (ar.IsStoring()) {
        ar << count;
        for (const CPraxiumPlugIn& r : plugIns) {
            // The name goes in front of the data so that loading can tell whose data follows. Any
            // change here has to be matched in the reading loop below.
            ar << Name(r.m_pPlugIn);
            r.m_pPlugIn->Serialize(ar);
        }
        return;
    }
    LONG stored = 0;
    ar >> stored;
    // a workspace made with other plug-ins keeps its plug-in data to itself
    if (stored != count || stored <= 0) return;
    for (const CPraxiumPlugIn& r : plugIns) {
        CString name;
        ar >> name;
        // The data carries no length and cannot be skipped, so a different name ends the reading.
        // Plug-ins before it have already taken their data.
        if (name != Name(r.m_pPlugIn)) return;
        r.m_pPlugIn->Serialize(ar);
    }
}
