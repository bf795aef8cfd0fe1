/*
 * Opens and identifies the link to the interface unit, then creates and frees the unit's
 * sub-devices over it. Connect repeats opening and Identify until the unit answers, the user
 * chooses simulation or gives up. Exchanges with the unit run under the communication lock, which
 * also guards the sub-device objects against the worker. The rest checks card firmware and sets
 * the state of menu and toolbar commands from the revision, the connection and the measuring flag.
 */
#include "hardware/verface.h"

#include "hardware/cardbusframe.h"
#include "hardware/devicekey.h"
#include "hardware/firmwareupdate.h"
#include "hardware/linkprompts.h"
#include "hardware/streamsocket.h"
#include "hardware/streamusb.h"
#include "platform/mfc/ui/menu.h"
#include "resources/praxium/ids/hardware.h"

namespace {

constexpr BYTE opIdentify = 2;
constexpr BYTE opRevision = 11;
constexpr BYTE opCreateSubDevice = 14;
constexpr BYTE opDeleteSubDevice = 15;
constexpr BYTE opRelease = 17;

constexpr UINT kFirstRevision2Instrument = 10200;
constexpr UINT kLastRevision2Instrument = 10899;

}  // namespace

BEGIN_MESSAGE_MAP(CVerface, CInterfaceVI)
ON_UPDATE_COMMAND_UI_RANGE(kFirstRevision2Instrument, kLastRevision2Instrument, OnUpdateInstrumentCommand)
ON_UPDATE_COMMAND_UI(CVerface::kRelaysInstrument, OnUpdateRelaysInstrument)
END_MESSAGE_MAP()

CVerface::CVerface() = default;

CVerface::~CVerface()
{
    // no hook of a half-destroyed object may run on the worker
    StopWorker();
    // An exception leaving a destructor ends the program, and the release command can throw. If it
    // does, the member array still frees the sub-devices.
    try {
        DeleteSubDevices();
    } catch (const CException&) {
        // the link is going anyway
    }
}

StreamHandle CVerface::CreateLinkStream()
{
    if (IsNetworkDeviceEnabled(kModelCode)) return std::make_shared<CStreamSocketUsb>(kModelCode);
    return std::make_shared<CVerUsb>();
}

// A stream attached beforehand gets the first try; after a failure it is dropped and the next
// round makes a new one. An answer other than exit or simulate means another try.
int CVerface::Connect(bool offerSimulation, bool offerExit)
{
    for (;;) {
        if (!HasStream()) AttachStream(CreateLinkStream());
        StreamHandle stream = GetStream();
        bool identified = false;
        if (stream->Open()) {
            try {
                LinkWaitCursor wait;
                // A stream error during identification counts as a failed connection and leads to
                // the same question as a link that does not open.
                identified = Identify();
            } catch (const CStreamException&) {
                identified = false;
            }
        }
        if (identified) return kConnected;

        const int r = stream->OnConnectFailed(offerSimulation, offerExit);
        DropStream();
        stream.reset();  // closes the link before anything new is opened
        if (r == IDEXITPROGRAM) return kGaveUp;
        if (r == IDSIMULATE) {
            AttachStream(std::make_shared<CStreamNUL>());
            return kSimulation;
        }
    }
}

bool CVerface::Identify()
{
    CSingleLock lock(&GetCommLock(), true);
    StreamHandle stream = GetStream();
    // Clears leftover input so that old bytes are not read as the identification.
    stream->Purge();
    stream->Write(&opIdentify, 1);
    const CString ident = stream->ReadCString();
    SetIdentification(ident);

    const CString model(kModelCode);
    // Only the first nine characters, the length of the model code, have to match; the rest of the
    // string may differ.
    if (ident.Left(model.GetLength()) != model) {
        // No answer returns quietly and leaves the question to Connect; a different device gets a
        // message naming both models.
        if (ident.IsEmpty()) return false;
        CString text;
        text.LoadString(IDS_WRONG_DEVICE);
        text.Replace(u"%1", ident);
        text.Replace(u"%2", model);
        // Released before the message box, so other threads can use the link while it waits for
        // the user.
        lock.Unlock();
        ShowLinkMessage(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    stream->Write(&opRevision, 1);
    BYTE revision = 0;
    stream->Read(&revision, 1);
    // units that do not know the command answer "?"
    m_revision = revision == '?' ? 1 : revision;
    stream->Purge();
    return true;
}

int CVerface::GetFirmwareVersion()
{
    if (!IsConnected()) return kSimulationFirmware;
    const CString ident = GetIdentification();
    // Skips blanks from the version column, then reads digits: "512" builds 5, 51, 512. A short
    // string or one without digits gives 0, and nine digits at most still fit an int.
    int i = kFirmwareColumn;
    while (i < ident.GetLength() && ident[i] == u' ') ++i;
    int version = 0;
    // a version has a few digits; more are not a version
    for (int digits = 0; i < ident.GetLength() && ident[i] >= u'0' && ident[i] <= u'9' && digits < 9; ++i, ++digits)
        version = version * 10 + (ident[i] - u'0');
    return version;
}

// Reads no reply. Create and delete read their acknowledgement afterwards, still under the same
// lock, so that no other exchange comes between.
void CVerface::WriteCommand(std::initializer_list<BYTE> bytes)
{
    StreamHandle stream = GetStream();
    stream->Write(bytes.begin(), static_cast<UINT>(bytes.size()));
}

void CVerface::SendRelease()
{
    CSingleLock lock(&GetCommLock(), true);
    if (IsConnected()) WriteCommand({opRelease});
}

bool CVerface::WaitMeasureEnd(DWORD ms)
{
    if (ms == 0) return IsMeasuring();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD start = win32::GetTickCount();
    while (IsMeasuring() && win32::GetTickCount() - start < ms) win32::Sleep(1);
    return IsMeasuring();
}

WORD CVerface::CheckCardFirmware(BYTE cardId, BYTE secondId, BYTE busAddress, WORD requiredVersion)
{
    // The lock covers a single query, so it is free during the settle time below.
    auto query = [&] {
        CSingleLock lock(&GetCommLock(), true);
        StreamHandle stream = GetStream();
        CardBusFrame frame(stream.get(), busAddress);
        return frame.QueryValue(cardId, secondId);
    };
    const WORD version = query();
    // A required version of 0 only reads, and a version of 0 is returned without an update. With
    // 300 required, 250 is updated and 300 is not.
    if (requiredVersion == 0 || version == 0 || version >= requiredVersion) return version;
    UpdateCardFirmware(cardId);
    if (ILinkPrompts* prompts = GetLinkPrompts()) prompts->EnableMainWindow();
    if (m_updateSettleMs) win32::Sleep(m_updateSettleMs);
    // The version is read again, so the caller must compare the result to learn whether the update
    // took effect.
    return query();
}

CString CVerface::GetUpdaterPath() { return UpdaterLibraryPath(); }

bool CVerface::UpdateCardFirmware(int cardId)
{
    // Held for the whole update, so no other command reaches the stream in between.
    CSingleLock lock(&GetCommLock(), true);
    StreamHandle stream = GetStream();
    return RunFirmwareUpdate(GetUpdaterPath(), *stream, cardId);
}

CVerDevice* CVerface::GetSubDevice(int n) const
{
    // Numbers start at 1 and slots at 0. Null means a number out of range or an empty slot.
    return n >= 1 && n <= kSubDeviceCount ? m_subDevices[static_cast<size_t>(n - 1)].get() : nullptr;
}

void CVerface::CreateSubDevice(int n)
{
    if (n < 1 || n > kSubDeviceCount) return;
    auto& slot = m_subDevices[static_cast<size_t>(n - 1)];
    try {
        // the worker reaches the sub-devices under the communication lock
        CSingleLock lock(&GetCommLock(), true);
        // An existing object is kept, so pointers to it stay valid. The create command goes out
        // even if NewSubDevice gave no object.
        if (!slot) slot = NewSubDevice(n);
        WriteCommand({opCreateSubDevice, static_cast<BYTE>(n)});
        GetStream()->ReadAckByte();
    } catch (const CStreamException& e) {
        // The lock went out of scope with the try block, so it is not held while the error is
        // shown.
        e.ReportError();
    }
}

void CVerface::DestroySubDevice(int n)
{
    if (n < 1 || n > kSubDeviceCount) return;
    try {
        CSingleLock lock(&GetCommLock(), true);
        // Pointers from GetSubDevice dangle from here on. The object goes first, so it is freed
        // even if the command fails.
        m_subDevices[static_cast<size_t>(n - 1)].reset();
        WriteCommand({opDeleteSubDevice, static_cast<BYTE>(n)});
        GetStream()->ReadAckByte();
    } catch (const CStreamException&) {
        // the unit forgets it with the next release anyway
    }
}

// CreateSubDevice handles its own stream errors, so one failure does not stop the remaining
// numbers.
void CVerface::CreateAllSubDevices()
{
    // the external multimeter (8) is created when an instrument needs it
    for (int n = subDigIO; n <= subCounter; ++n) CreateSubDevice(n);
}

void CVerface::CreateDevices() { CreateAllSubDevices(); }

void CVerface::DeleteSubDevices()
{
    // The unit is told before the objects go. If this throws, the loop below does not run and the
    // objects stay.
    SendRelease();
    CSingleLock lock(&GetCommLock(), true);
    for (auto& d : m_subDevices) d.reset();
}

bool CVerface::IsInstrumentCommandEnabled(UINT id)
{
    if (id < kFirstRevision2Instrument || id > kLastRevision2Instrument) return true;
    // Without a connection the revision does not count, so these instruments stay enabled in
    // simulation; a connected revision 1 unit disables them.
    return !(m_revision < 2 && IsConnected());
}

void CVerface::OnUpdateInstrumentCommand(CCmdUI* cmdUI) { cmdUI->Enable(IsInstrumentCommandEnabled(cmdUI->m_nID)); }

void CVerface::UpdateMeasureCommand(CCmdUI* cmdUI, bool forceDisable)
{
    const bool usable = IsConnected() && !forceDisable;
    // Without a menu the command is a toolbar button, which shows measuring by its check mark; a
    // menu item changes its text instead.
    if (!cmdUI->m_pMenu) {
        cmdUI->Enable(usable);
        if (usable) cmdUI->SetCheck(IsMeasuring() ? 1 : 0);
        return;
    }
    CString text;
    text.LoadString(IsMeasuring() ? IDS_STOP_MEASUREMENT : IDS_START_MEASUREMENT);
    cmdUI->SetText(text);
    cmdUI->Enable(usable);
}

void CVerface::OnUpdateMeasureCommandReserved(CCmdUI* cmdUI)
{
    UpdateMeasureCommand(cmdUI, GetInstruments().GetReserved()[3] != 0);
}

void CVerface::OnUpdateNotMeasuring(CCmdUI* cmdUI) { cmdUI->Enable(!IsMeasuring()); }

void CVerface::OnUpdateSubmenuNotMeasuring(CCmdUI* cmdUI)
{
    // An item that opens a submenu has no command id of its own, so it is addressed by its
    // position.
    if (cmdUI->m_pMenu)
        cmdUI->m_pMenu->EnableMenuItem(cmdUI->m_nIndex, MF_BYPOSITION | (IsMeasuring() ? MF_GRAYED : MF_ENABLED));
    else
        cmdUI->Enable(!IsMeasuring());
}
