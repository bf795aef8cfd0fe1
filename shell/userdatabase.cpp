/*
 * Holds the parts of the user-data store that do not depend on where the data is kept: display
 * name, visit start time, the login prompt, loading a workspace through an archive, and message
 * texts. It also waits for embedded controls to become ready. The wait and the prompt look up
 * replaceable hooks at each call, so a hook has to be installed before the call it should affect.
 * The hooks are shared by the whole process and have no locking.
 */
#include "shell/userdatabase.h"

#include "platform/win32/kernel.h"

#include <chrono>
#include <thread>

// A pure virtual destructor still needs a body, because the destructors of derived classes call
// it.
CUserDataBase::~CUserDataBase() = default;

// "Ann" and "Berg" give "Ann Berg"; without a first name the result is "Berg" with no leading
// blank.
CString CUserDataBase::GetDisplayName() const
{
    CString name = m_strFirstName;
    if (!name.IsEmpty()) name += u' ';
    name += m_strLastName;
    return name.IsEmpty() ? m_strLoginName : name;
}

uint64_t CurrentFileTime()
{
    using namespace std::chrono;
    // 1601-01-01 to 1970-01-01 in 100-ns units
    constexpr uint64_t kEpoch = 116444736000000000ull;
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // One second after the 1970 epoch is 1,000,000,000 ns, which adds 10,000,000 units.
    return kEpoch + uint64_t(since / 100);
}

void CUserDataBase::StartPageVisit() { m_visitStart = CurrentFileTime(); }

namespace {

// A function-local static is built on first use, so hooks can be set even during static
// initialisation.
ReadyStateWaitHooks& hooks()
{
    static ReadyStateWaitHooks h;
    return h;
}

uint64_t nowMs()
{
    // The fallback is the steady clock, so that setting the system time cannot stretch or cut
    // short the wait.
    if (hooks().now) return hooks().now();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void sleepMs(unsigned ms)
{
    if (hooks().sleep) hooks().sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Without an installed hook this does nothing, and no messages are handled during the wait.
void pump()
{
    if (hooks().pump) hooks().pump();
}

// The property, or false when the control has no such property to ask.
bool readState(IDispatch* disp, LONG& state)
{
    // GetIDsOfNames takes non-const strings, hence the local copy of the name.
    std::u16string name = u"GetReadyState";
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS none;
    CComVariant result;
    if (FAILED(disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
        return false;
    CComVariant asInt;
    // The control may return another type, such as a 16-bit integer; conversion lets the caller
    // compare one LONG.
    if (FAILED(VariantChangeType(&asInt, &result, 0, VT_I4))) return false;
    state = asInt.lVal;
    return true;
}

}  // namespace

void SetReadyStateWaitHooks(ReadyStateWaitHooks h) { hooks() = std::move(h); }

bool WaitForReadyState(IUnknown* control)
{
    // Nothing to ask counts as ready, as does an object without IDispatch.
    if (!control) return true;
    CComPtr<IDispatch> disp;
    if (FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp) return true;
    const uint64_t start = nowMs();
    for (;;) {
        pump();
        LONG state = 0;
        if (!readState(disp, state)) return true;
        if (state == 4) return true;
        sleepMs(100);
        pump();
        // The time is checked after the sleep. If calls took no time, the state would be read at
        // 0, 100, up to 9900 ms, and the wait would give up at 10000 without another read.
        if (nowMs() - start >= 10000) return false;
    }
}

// ---- the login prompt ----

#include "framework/registrykey.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/ui/frame.h"
#include "platform/mfc/ui/dialog.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium/ids/userdata.h"

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\VARONEX\\Pr@xium\\Settings";

PromptLoginHook& promptHook()
{
    static PromptLoginHook h;
    return h;
}

class CLogInDialog : public CDialog
{
public:
    CLogInDialog() : CDialog(IDD_LOGIN) {}
    CString m_strName;
    CString m_strPassword;

    void DoDataExchange(CDataExchange* dx) override
    {
        CDialog::DoDataExchange(dx);
        DDX_Text(dx, IDC_LOGIN_NAME, m_strName);
        DDV_MaxChars(dx, m_strName, 50);  // the database keeps login names of 50 characters
        // The exchange also runs to fill the controls, when an empty name is fine. On OK, Fail
        // leaves by an exception, so the password is not fetched and the dialog stays open.
        if (dx->m_bSaveAndValidate && m_strName.IsEmpty()) {
            AfxMessageBox(IDS_ENTER_NAME);
            dx->Fail();
        }
        DDX_Text(dx, IDC_LOGIN_PASSWORD, m_strPassword);
    }

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (!m_strName.IsEmpty()) {
            GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
            // FALSE keeps the focus just set; TRUE would let the dialog move it to its first
            // control.
            return FALSE;
        }
        return TRUE;
    }
};

}  // namespace

void SetPromptLoginHook(PromptLoginHook hook) { promptHook() = std::move(hook); }

CString GetLastUserSetting() { return CRegistryString(HKEY_CURRENT_USER, kSettingsKey, u"LastUser").GetValue(); }

void SetLastUserSetting(const CString& name)
{
    CRegistryString value(HKEY_CURRENT_USER, kSettingsKey, u"LastUser", CString(), false, true);
    value = name;
}

// On Cancel both arguments keep their values. The last user is read here but not updated; that
// takes a call to SetLastUserSetting.
bool PromptLogin(CString& name, CString& password)
{
    if (promptHook()) return promptHook()(name, password);
    CLogInDialog dlg;
    dlg.m_strName = GetLastUserSetting();
    if (dlg.DoModal() != IDOK) return false;
    name = dlg.m_strName;
    password = dlg.m_strPassword;
    return true;
}

// True means that no exception came, which includes a workspace of another toolset that
// CTheDoc::Serialize turned away. After a failure nothing is rolled back, so parts already read
// stay in effect.
bool CUserDataBase::LoadWorkspaceDocument(CFile& file, const CString& name, CDocument* document)
{
    try {
        file.SetFilePath(name.GetString());  // the archive names its file in its messages
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_pDocument = document;
        document->Serialize(ar);
        // Closing inside the try block lets errors from it be reported like read errors.
        ar.Close();
    } catch (const CArchiveException& e) {
        // The more specific type must be caught first. Cause none fails without a message.
        if (e.m_cause != CArchiveException::none) e.ReportError();
        return false;
    } catch (const CException& e) {
        e.ReportError();
        return false;
    }
    return true;
}

namespace userdata {

CString LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

int Ask(UINT id, const CString& arg, UINT type)
{
    CString text = LoadText(id);
    text.Replace(u"%1", arg.GetString());
    return AfxMessageBox(text.GetString(), type);
}

}  // namespace userdata
