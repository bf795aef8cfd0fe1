// The interface object's sub-devices: which class each number gets, the relay lock, the worker
// hooks that drive them, the auto-range step of channel A and their part of the setup stream.
#include "framework/lineparser.h"
#include "hardware/digio.h"
#include "hardware/funcgen.h"
#include "hardware/metrahit.h"
#include "hardware/relays.h"
#include "hardware/scope.h"
#include "hardware/threephasegen.h"
#include "hardware/verface.h"
#include "hardware/vermeter.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/ui/msgmap.h"

// Creates the card's numbered sub-devices and moves data between them, the worker and the setup
// stream. Changes made to a device are only marked there; a worker pass sends them when OnPollEnd
// calls ApplyChanges, while OnPoll asks a running meter for its status and passes fresh values to
// the instruments. Both hold the communication lock while they talk to the card. The relay lock is
// one atomic flag: it forces a relay state, keeps the relay window shut and overrides what a
// loaded setup says about the relays. An unknown device number gives null.
std::unique_ptr<CVerDevice> CVerface::NewSubDevice(int n)
{
    switch (n) {
    case subDigIO:
        return std::make_unique<CDigIO>(this);
    case subRelays:
        return std::make_unique<CRelays>(this);
    case subCounter:
        return std::make_unique<CVerCounter>(this);
    case subMetraHit:
        return std::make_unique<CMetraHit>(this);
    case subFuncGen:
        return std::make_unique<CFuncGen>(this);
    case sub3PhaseGen:
        return std::make_unique<C3PhaseGen>(this);
    case subScope:
        return std::make_unique<CScope>(this);
    case subMeter:
        return std::make_unique<CVerMeter>(this);
    default:
        return nullptr;
    }
}

int CVerface::ExecuteCommand(int kind, const CString& text)
{
    // Kind 1 is the one command handled here; 0 tells the caller that nothing was done. With the
    // text "1,259" the lock goes on and the relay state becomes 3, as just the low byte of the
    // second field is kept.
    if (kind != 1) return 0;
    CLineParser fields(text, u',');
    SetRelayLock(fields.GetInt(0, 0) != 0, static_cast<BYTE>(fields.GetInt(1, 0) & 0xFF));
    return 1;
}

void CVerface::SetRelayLock(bool lock, BYTE state)
{
    // The exchange yields the old flag in the same step, so releasing a lock that was not set
    // returns below without touching the relays. Locking again while locked still applies the new
    // state.
    const bool wasLocked = m_relaysLocked.exchange(lock);
    if (lock) {
        CVIEventSink* open = nullptr;
        {
            // The list lock covers just the lookup. The close message waits for the window's
            // answer, and holding the lock meanwhile could block a window that needs the list to
            // close.
            CSingleLock l(&GetListLock(), true);
            open = GetInstruments().FindById(kRelaysInstrument);
        }
        if (open) open->SendEvent(CVIEventSink::kCloseMessage, 0, 0, true);
    } else if (!wasLocked) {
        return;
    }
    CRelays::SetState(state);
    CRelays::MarkRelaysChanged(CRelays::kAllChanged);
    // without a worker nobody else would send it; with one, its next pass does
    if (HasStream() && GetStream()->IsOpen() && !IsLoopRunning()) {
        CreateSubDevice(subRelays);
        try {
            CSingleLock l(&GetCommLock(), true);
            ApplyChanges();
        } catch (const CStreamException& e) {
            e.ReportError();
        }
    }
}

IInstrumentWindow* CVerface::ShowInstrument(UINT id, int x, int y)
{
    if (id == kRelaysInstrument && m_relaysLocked.load()) return nullptr;
    return CInterfaceVI::ShowInstrument(id, x, y);
}

bool CVerface::KeepLoadedInstrument(CVIEventSink* sink)
{
    return !(sink->GetId() == kRelaysInstrument && m_relaysLocked.load());
}

void CVerface::OnUpdateRelaysInstrument(CCmdUI* cmdUI) { cmdUI->Enable(!m_relaysLocked.load()); }

bool CVerface::AutoRangeChannelA(double value, bool throughMeter)
{
    auto* device = dynamic_cast<CMeasureBase*>(GetSubDevice(throughMeter ? subMeter : subScope));
    if (!device) return false;
    int index = device->GetRangeIndex(0);
    const double range = device->GetRangeValue(0);
    // With a range value of 10, a reading of 8 exceeds 7.5 and steps the index up, 2 is below 3
    // and steps it down, and 5 changes nothing. The end indexes are never passed.
    if (value > 0.75 * range && index < CMeasureBase::kMeasureRanges - 1)
        ++index;
    else if (value < 0.3 * range && index > 0)
        --index;
    else
        return false;
    // SetRanges takes both channels at once, so the settings that stay are read back and handed
    // over unchanged.
    const int couplingA = device->GetCoupling(0), rangeB = device->GetRangeIndex(1), couplingB = device->GetCoupling(1);
    if (throughMeter)
        static_cast<CVerMeter*>(device)->SetRanges(index, couplingA, rangeB, couplingB);
    else
        static_cast<CScope*>(device)->SetRanges(index, couplingA, rangeB, couplingB);
    // The calling thread pauses here, so whatever it measures next comes at least 200 ms after the
    // new range was sent.
    win32::Sleep(200);
    return true;
}

void CVerface::OnPollStart()
{
    CSingleLock l(&GetCommLock(), true);
    if (auto* meter = dynamic_cast<CVerMeter*>(GetSubDevice(subMeter)); meter && meter->IsRunning()) meter->SendGain();
}

bool CVerface::OnPoll()
{
    BYTE status;
    {
        CSingleLock l(&GetCommLock(), true);
        auto* meter = dynamic_cast<CVerMeter*>(GetSubDevice(subMeter));
        if (!meter || !meter->IsRunning()) return true;
        // A status other than ready or idle leads to no action; the next pass asks again.
        status = meter->ReadStatus();
        if (status == CVerMeter::kStatusReady)
            meter->FetchValues();
        else if (status == CVerMeter::kStatusIdle)
            meter->StartMeasuring();
    }
    // the meter instruments take the new values
    if (status == CVerMeter::kStatusReady) PollInstruments(kMeterPollEvent);
    return true;
}

void CVerface::ApplyChanges()
{
    // Relays go first and the meter last, so a measurement started in this pass finds the relays
    // already switched. The caller must hold the communication lock.
    for (int n : {subRelays, sub3PhaseGen, subFuncGen, subMeter})
        if (CVerDevice* d = GetSubDevice(n)) d->ApplyChanges();
}

void CVerface::OnPollEnd()
{
    CSingleLock l(&GetCommLock(), true);
    ApplyChanges();
}

void CVerface::Disconnect()
{
    // The results are program-wide and would outlive the connection, so they are cleared here.
    CVerMeter::ClearResults();
    CInterfaceVI::Disconnect();
}

void CVerface::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1);
        // Each device number gets a presence word, followed by the device's record only when the
        // word is 1. The numbers are implied by the order, so renumbering the devices would break
        // stored setups.
        for (int n = 1; n <= kSubDeviceCount; ++n) {
            CVerDevice* d = GetSubDevice(n);
            ar << DWORD(d ? 1 : 0);
            if (d) d->Serialize(ar);
        }
        return;
    }
    // the locked state of a course page wins over the stored one
    const BYTE lockedState = CRelays::GetState();
    CreateAllSubDevices();
    DWORD version;
    ar >> version;
    for (int n = 1; n <= kSubDeviceCount; ++n) {
        DWORD present;
        ar >> present;
        if (present != 1) continue;
        if (n == subMetraHit) CreateSubDevice(subMetraHit);
        CVerDevice* d = GetSubDevice(n);
        if (!d) AfxThrowInvalidArgException();
        d->Serialize(ar);
    }
    if (m_relaysLocked.load()) {
        CRelays::SetState(lockedState);
        CRelays::MarkRelaysChanged(CRelays::kAllChanged);
    }
}
