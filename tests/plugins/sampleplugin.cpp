// A sample plug-in library: a menu of three items, two instruments, two properties, a
// workspace section and an idle counter, in four classes that differ in name and manners.
#include "tests/plugins/sampleplugin.h"

#include <atomic>
#include <string>

namespace {

// Living plug-in objects, counted by constructor and destructor; DllCanUnloadNow answers S_FALSE
// while there are any.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// What sets one class apart from the others. The name also steers behaviour: SetProperty and
// PreTranslateMessage compare it.
struct Kind
{
    const CLSID* clsid;
    const char16_t* name;
    bool enabled;
    bool initializes;
};
// The order must match g_factories, as DllGetClassObject uses one index for both.
const Kind kKinds[] = {
    {&CLSID_SampleScope, u"Scope", true, true},
    {&CLSID_SampleScopeDisabled, u"Scope", false, true},
    {&CLSID_SampleMeter, u"Meter", true, true},
    {&CLSID_SampleRefusing, u"Refusing", true, false},
};

// by hand: the standard library's number formatting would carry a symbol of a kind that keeps
// a library loaded for good
CString Number(long long n)
{
    std::u16string digits;
    const bool negative = n < 0;
    // Negating as unsigned keeps the lowest long long from overflowing: for -5, 0 - (2^64 - 5)
    // gives 5.
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    if (negative) digits.insert(digits.begin(), u'-');
    return CString(digits);
}

void AppendNumber(CString& list, UINT n)
{
    if (!list.IsEmpty()) list += u',';
    list += Number(n);
}

// One plug-in object, which records what its host does to it and gives that back as text through
// GetProperty. It is counted by reference, and the private destructor leaves the last Release as
// the way to end it.
class SamplePlugIn final : public IPraxiumPlugIn
{
public:
    explicit SamplePlugIn(const Kind& kind) : m_kind(kind) { ++g_objects; }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IPraxiumPlugIn) {
            *out = static_cast<IPraxiumPlugIn*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local, because m_refs is gone after the delete.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

    bool Initialize() override { return m_kind.initializes; }
    bool IsEnabled() override { return m_kind.enabled; }
    void Terminate() override { m_terminated = true; }
    void SetMainWindow(HWND, BOOL flag) override { m_mainWindowFlag = flag; }
    void GetName(CString* name) override { *name = m_kind.name; }
    void Reserved1() override { m_reservedCalled = true; }
    void Reserved2() override { m_reservedCalled = true; }
    void GetHelpFile(CString* file) override { *file = CString(m_kind.name) + u".chm"; }
    void GetMenuTitle(CString* title) override { *title = m_kind.name; }

    HMENU GetMenu(int number) override
    {
        // Any number but 1 gets the flat menu. The reference stores the menu in its member, so it
        // is built on first request, later calls return the same handle, and the destructor can
        // destroy it.
        HMENU& menu = number == 1 ? m_nested : m_flat;
        if (!menu) {
            menu = CreatePopupMenu();
            AppendMenu(menu, MF_STRING, kSampleRun, u"&Run");
            if (number == 1) {
                AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
                HMENU more = CreatePopupMenu();
                AppendMenu(more, MF_STRING, kSampleStop, u"&Stop");
                AppendMenu(more, MF_STRING, kSampleSettings, u"S&ettings");
                // The popup now belongs to the menu above it and is destroyed with it, so its
                // handle is not kept.
                AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"&More");
            } else {
                AppendMenu(menu, MF_STRING, kSampleStop, u"&Stop");
                AppendMenu(menu, MF_STRING, kSampleSettings, u"S&ettings");
            }
        }
        return menu;
    }

    bool OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO*) override
    {
        // The range test needs the three command ids to stay consecutive, from 100 to 102.
        const bool own = id >= kSampleRun && id <= kSampleSettings;
        if (code == CN_UPDATE_COMMAND_UI) {
            auto* cmdUI = static_cast<CCmdUI*>(extra);
            if (!cmdUI) return false;
            AppendNumber(m_updates, cmdUI->m_nID);
            // Run and Settings are enabled and Stop is disabled; an id of someone else is noted
            // but left as it is and reported as not handled.
            if (own) cmdUI->Enable(id != kSampleStop);
            return own;
        }
        // Every command is noted before it is judged, so a test also sees those the plug-in turns
        // down.
        AppendNumber(m_commands, id);
        // Both bounds are exclusive: the ids from base + 1 to base + 99 are taken.
        return own || (id > kPlugInInstrumentBase && id < kPlugInInstrumentBase + 100);
    }

    void Serialize(CArchive& ar) override
    {
        // Both directions must keep the same order, since the archive holds the values without
        // names.
        if (ar.IsStoring()) ar << m_value1 << m_value2;
        else ar >> m_value1 >> m_value2;
    }

    int GetInstrumentCount() override { return 2; }
    bool AnyInstrumentVisible() override { return m_visible[0] || m_visible[1]; }
    void ShowInstruments() override { m_visible[0] = m_visible[1] = true; }
    void HideInstruments() override { m_visible[0] = m_visible[1] = false; }
    void ToggleInstrument(int index) override
    {
        if (index >= 0 && index < 2) m_visible[index] = !m_visible[index];
    }
    void AppendInstrumentMenu(CMenu* menu, UINT* nextId) override
    {
        for (int i = 0; i < 2; ++i) {
            const CString text = CString(m_kind.name) + u" " + Number(i + 1);
            // Ids come from the caller's counter, which moves on by two: from 500 the items get
            // 500 and 501, and 502 is left for whoever comes next.
            menu->AppendMenu(MF_STRING | (m_visible[i] ? MF_CHECKED : 0), (*nextId)++, text);
        }
    }

    // Numbers and flags are given as text too. An unknown id returns false and leaves the value
    // untouched.
    bool GetProperty(int id, CString* value) override
    {
        switch (id) {
        case kSampleValue1: *value = m_value1; return true;
        case kSampleValue2: *value = m_value2; return true;
        case kSampleInterfaceKind: *value = m_interfaceText; return true;
        case kSampleCommands: *value = m_commands; return true;
        case kSampleIdleCount: *value = Number(m_idle); return true;
        case kSampleVisible:
            *value = CString(m_visible[0] ? u"1" : u"0") + (m_visible[1] ? u"1" : u"0");
            return true;
        case kSampleUpdates: *value = m_updates; return true;
        case kSampleTerminated: *value = m_terminated ? u"1" : u"0"; return true;
        // Only a flag of exactly 1 gives "1"; another nonzero BOOL still reads "0".
        case kSampleMainWindow: *value = m_mainWindowFlag == 1 ? u"1" : u"0"; return true;
        case kSampleMessages: *value = Number(m_messages); return true;
        default: return false;
        }
    }
    // Only the two values and, for "Meter", the interface text can be set; the other properties
    // are records and return false.
    bool SetProperty(int id, const CString* value) override
    {
        switch (id) {
        case kSampleValue1: m_value1 = *value; return true;
        case kSampleValue2: m_value2 = *value; return true;
        case kSampleInterfaceKind:
            if (CString(m_kind.name) != u"Meter") return false;
            m_interfaceText = *value;
            return true;
        default: return false;
        }
    }

    bool PreTranslateMessage(MSG* msg) override
    {
        // Both classes named "Scope" take the message, the disabled one included, because the name
        // is compared and not the class id.
        if (!msg || msg->message != kSampleTakenMessage || CString(m_kind.name) != u"Scope") return false;
        ++m_messages;
        return true;
    }
    void OnIdle() override { ++m_idle; }

private:
    ~SamplePlugIn()
    {
        if (m_flat) DestroyMenu(m_flat);
        if (m_nested) DestroyMenu(m_nested);
        --g_objects;
    }

    const Kind& m_kind;
    // Starts at 1 for the creator, who has to release it.
    ULONG m_refs = 1;
    HMENU m_flat = nullptr;
    HMENU m_nested = nullptr;
    CString m_value1 = u"1.5";
    CString m_value2 = u"V";
    CString m_interfaceText;
    CString m_commands;
    CString m_updates;
    bool m_visible[2] = {false, false};
    bool m_terminated = false;
    bool m_reservedCalled = false;
    BOOL m_mainWindowFlag = 0;
    long long m_idle = 0;
    int m_messages = 0;
};

// Makes the plug-ins of one kind. The factories are static objects, so AddRef and Release return
// fixed numbers and count nothing; a client that needs the library to stay loaded uses LockServer.
class Factory final : public IClassFactory
{
public:
    explicit Factory(const Kind& kind) : m_kind(kind) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* p = new SamplePlugIn(m_kind);
        HRESULT hr = p->QueryInterface(iid, out);
        // Gives up the creator's own reference: after a successful query the count goes from 2 to
        // 1 and the caller holds the object, after a failed one from 1 to 0 and the object is
        // deleted.
        p->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

private:
    const Kind& m_kind;
};

Factory g_factories[] = {Factory(kKinds[0]), Factory(kKinds[1]), Factory(kKinds[2]), Factory(kKinds[3])};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (*kKinds[i].clsid == clsid) return g_factories[i].QueryInterface(iid, out);
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Both counts must be zero: an object still alive or a lock still held keeps the library in use.
extern "C" HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// Registers the category first, then each class and its membership in it. The first failure stops
// the work and is returned; classes registered before it stay registered.
extern "C" HRESULT DllRegisterServer()
{
    ICatRegister* categories = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  reinterpret_cast<void**>(&categories));
    if (FAILED(hr)) return hr;
    CATEGORYINFO info{};
    info.catid = CATID_PraxiumPlugIns;
    info.lcid = 0;
    // The length leaves out the terminator, which the zeroed info already supplies.
    std::char_traits<char16_t>::copy(info.szDescription, kPraxiumPlugInsDescription,
                                     std::char_traits<char16_t>::length(kPraxiumPlugInsDescription));
    hr = categories->RegisterCategories(1, &info);
    for (const Kind& kind : kKinds) {
        // Leaves the loop instead of returning, so that the category manager is still released.
        if (FAILED(hr)) break;
        hr = ComRegisterInprocServer(*kind.clsid, kind.name, reinterpret_cast<const void*>(&DllGetClassObject));
        CATID implemented = CATID_PraxiumPlugIns;
        if (SUCCEEDED(hr)) hr = categories->RegisterClassImplCategories(*kind.clsid, 1, &implemented);
    }
    categories->Release();
    return hr;
}

// Goes on after a failure, so one class that cannot be removed does not keep the others
// registered; the result still reports it.
extern "C" HRESULT DllUnregisterServer()
{
    HRESULT hr = S_OK;
    for (const Kind& kind : kKinds)
        if (FAILED(ComUnregisterClass(*kind.clsid))) hr = SELFREG_E_CLASS;
    return hr;
}
