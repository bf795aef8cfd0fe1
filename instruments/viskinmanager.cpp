/*
 * Chooses a skin, reads it from the module's resources into the process's one manager, and
 * supplies the plain GDI panel fill and the default button sizes. ApplySkin settles the name, from
 * its caller or the registry, finds the resource and runs the manager's own Serialize over its
 * bytes. g_manager owns the manager, so a pointer from GetSkinManager is valid only until the next
 * CreateSkinManager or FreeSkinManager.
 */
#include "instruments/viskinmanager.h"

#include "framework/registrykey.h"
#include "platform/gdi/cdc.h"
#include "platform/mfc/file.h"
#include "platform/resources/resources.h"

#include <memory>

IMPLEMENT_SERIAL(CVISkinManager, CVISkin, 1)

namespace {
std::unique_ptr<CVISkinManager> g_manager;

BOOL FirstName(HMODULE, LPCTSTR, LPCTSTR name, LONG_PTR param)
{
    auto* out = reinterpret_cast<CString*>(param);
    // A resource with a numeric id passes the number in the pointer itself; "#5" is the text form
    // FindResource accepts for id 5.
    if (IS_INTRESOURCE(name)) out->Format(u"#%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    else *out = name;
    // Ends the enumeration after the first name.
    return FALSE;
}
}  // namespace

CString CVISkinManager::GetSkinSetting()
{
    CRegistryString user(HKEY_CURRENT_USER, kSettingsKey, u"Skin");
    CString name = user.GetValue();
    if (name.IsEmpty()) name = ReadMachineString(kSettingsKey, u"Skin");
    if (name.IsEmpty()) name = u"gray";
    return name;
}

void CVISkinManager::ApplySkin(const char16_t* name)
{
    CString wanted = name ? CString(name) : GetSkinSetting();
    HMODULE module = AfxGetResourceHandle();
    const LPCTSTR type = MAKEINTRESOURCE(kSkinResourceType);
    HRSRC res = FindResource(module, wanted, type);
    if (!res) {
        CString first;
        EnumResourceNames(module, type, FirstName, reinterpret_cast<LONG_PTR>(&first));
        if (first.IsEmpty()) return;
        wanted = first;
        res = FindResource(module, wanted, type);
        if (!res) return;
    }
    std::span<const BYTE> bytes = ResourceBytes(module, res);
    try {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load, 4096);
        Serialize(ar);
        // Set only after Serialize returns, so a failed load keeps the former name.
        m_skinName = wanted;
        m_skinName.MakeUpper();
    } catch (const CException& e) {
        e.ReportError();
    }
}

void CVISkinManager::DrawPanel(CDC* dc, RECT r)
{
    if (!dc) return;
    CBrush brush;
    // The high byte is cleared because GDI reads it as the kind of colour reference.
    brush.CreateSolidBrush(m_panelColour & 0x00FFFFFF);
    dc->FillRect(&r, &brush);
}

void CVISkinManager::GetButtonSize(int symbol, int* width, int* height)
{
    int w = 36, h = 36;
    switch (symbol) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 10:
    case 11: w = 38, h = 22; break;
    case 4:
    case 5: w = 28, h = 19; break;
    case 9: w = 26, h = 26; break;
    case 20: w = 16, h = 30; break;
    default: break;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void CreateSkinManager()
{
    g_manager.reset();
    g_manager = std::make_unique<CVISkinManager>();
    g_manager->ApplySkin(nullptr);
}

CVISkinManager* GetSkinManager()
{
    if (!g_manager) g_manager = std::make_unique<CVISkinManager>();
    return g_manager.get();
}

void FreeSkinManager() { g_manager.reset(); }
