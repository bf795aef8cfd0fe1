/*
 * Decides what the link's dialogs offer and what each button results in, without touching a
 * window. The Ask functions hand a choice object to the installed prompter, whose dialog calls
 * back into it for texts, enabled buttons and results. An empty optional means the dialog stays
 * open. The prompter is one process-wide pointer that is not owned here, and without it questions
 * end as IDEXITPROGRAM.
 */
#include "hardware/linkprompts.h"

#include "framework/values.h"
#include "platform/mfc/exceptions.h"
#include "resources/praxium/ids/hardware.h"

#include <atomic>

namespace {
// Atomic so that the pointer can be swapped and read from different threads; this does not extend
// the prompter's lifetime.
std::atomic<ILinkPrompts*> g_prompts{nullptr};
}  // namespace

CUsbInitFailedChoice::CUsbInitFailedChoice(bool offerSimulation, bool offerExit, CString deviceDescription)
    : m_offerSimulation(offerSimulation), m_offerExit(offerExit), m_description(std::move(deviceDescription))
{
}

UINT CUsbInitFailedChoice::DialogId() const { return m_offerExit ? kDialogWithExit : kDialogWithoutExit; }

CString CUsbInitFailedChoice::Message() const
{
    CString text;
    text.LoadString(IDS_NO_INTERFACE_NAMED);
    text.Replace(u"%1", m_description);
    return text;
}

bool CUsbInitFailedChoice::IsEnabled(int button) const
{
    switch (button) {
    case IDREPEAT: return true;
    case IDSIMULATE: return m_offerSimulation;
    case IDEXITPROGRAM: return m_offerExit;
    default: return false;
    }
}

std::optional<int> CUsbInitFailedChoice::OnButton(int button) const
{
    if (!IsEnabled(button)) return std::nullopt;
    return button;
}

// Follows the exit offer: without it the caller gets no result and the dialog remains, leaving the
// user to press another button.
std::optional<int> CUsbInitFailedChoice::OnCancel() const
{
    if (!m_offerExit) return std::nullopt;
    return IDEXITPROGRAM;
}

CSocketLoginChoice::CSocketLoginChoice(bool offerSimulation, bool offerExit, CString address, WORD port)
    : m_offerSimulation(offerSimulation), m_offerExit(offerExit), m_address(std::move(address)), m_port(port)
{
}

bool CSocketLoginChoice::IsEnabled(int button) const
{
    switch (button) {
    case IDREPEAT: return true;
    case IDSIMULATE: return m_offerSimulation;
    case IDEXITPROGRAM: return m_offerExit;
    default: return false;
    }
}

// Takes digits with spaces around them: " 8080 " gives 8080, "70000" fails the range check and
// "+80" fails on the sign.
std::optional<WORD> CSocketLoginChoice::ParsePort(const CString& text)
{
    const auto& s = text.str();
    size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    // Five digits at most keep v at or below 99999, so the sum cannot overflow. Leading zeros
    // count towards the five.
    if (b == e || e - b > 5) return std::nullopt;
    unsigned v = 0;
    for (size_t i = b; i < e; ++i) {
        if (s[i] < u'0' || s[i] > u'9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(s[i] - u'0');
    }
    if (v == 0 || v > 0xFFFF) return std::nullopt;
    return static_cast<WORD>(v);
}

// Both fields are checked before either is stored, so a refused port leaves the old address in
// place as well.
std::optional<int> CSocketLoginChoice::OnRepeat(const CString& addressText, const CString& portText, ILinkPrompts& prompts)
{
    CString address = addressText;
    address.Trim();
    if (address.IsEmpty()) {
        CString text;
        text.LoadString(IDS_ENTER_SERVER_ADDRESS);
        prompts.MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return std::nullopt;
    }
    const auto port = ParsePort(portText);
    if (!port) {
        // the field's range check; a larger number would be cut to 16 bits
        prompts.MessageBox(FormatMessageText(IDS_ENTER_INTEGER_BETWEEN, u"1", u"65535"), MB_OK | MB_ICONEXCLAMATION);
        return std::nullopt;
    }
    m_address = address;
    m_port = *port;
    return IDREPEAT;
}

std::optional<int> CSocketLoginChoice::OnButton(int button) const
{
    // Repeat is refused here because it needs the field texts and has to go through OnRepeat.
    if (button == IDREPEAT || !IsEnabled(button)) return std::nullopt;
    return button;
}

std::optional<int> CSocketLoginChoice::OnCancel() const
{
    if (!m_offerExit) return std::nullopt;
    return IDEXITPROGRAM;
}

void SetLinkPrompts(ILinkPrompts* prompts) { g_prompts = prompts; }
ILinkPrompts* GetLinkPrompts() { return g_prompts.load(); }

int ShowLinkMessage(const CString& text, UINT type)
{
    // The pointer is loaded once, so the test and the call use the same prompter even if another
    // is installed in between.
    if (ILinkPrompts* p = g_prompts.load()) return p->MessageBox(text, type);
    return CException::Report(text, type);
}

// Keeps the prompter it began with, so the matching end reaches the same object after a change of
// prompter. That object must therefore outlive the scope.
LinkWaitCursor::LinkWaitCursor() : m_prompts(g_prompts.load())
{
    if (m_prompts) m_prompts->BeginWaitCursor();
}

LinkWaitCursor::~LinkWaitCursor()
{
    if (m_prompts) m_prompts->EndWaitCursor();
}

int AskUsbInitFailed(CUsbInitFailedChoice& choice)
{
    ILinkPrompts* p = g_prompts.load();
    const int r = p ? p->RunUsbInitFailed(choice) : -1;
    // A prompter reports -1 for a dialog it could not show; this and a missing prompter both
    // become IDEXITPROGRAM, so callers see no negative result.
    return r < 0 ? IDEXITPROGRAM : r;
}

int AskServerLogin(CSocketLoginChoice& choice)
{
    ILinkPrompts* p = g_prompts.load();
    const int r = p ? p->RunServerLogin(choice) : -1;
    return r < 0 ? IDEXITPROGRAM : r;
}
