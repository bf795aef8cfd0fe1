/*
 * Lets the face step two calibration bytes and carries them to and from the unit. The face's
 * commands change only the bytes and request flags; OnPollEvent does the stream traffic for them,
 * in the order fetch, send, store, so a store writes the values just fetched or sent. The byte
 * pair and m_changed change under the parameter lock, while the displays read the atomics without
 * it. Switching the output on requests a fetch, and steps are taken only while it is on.
 */
#include "cards/interface/meters/calibratevi.h"

#include "cards/interface/workerreport.h"
#include "hardware/funcgen.h"
#include "hardware/verface.h"
#include "hardware/interfacevi.h"
#include "resources/praxium/ids/hardware.h"

#include <vector>

// -- byte display ------------------------------------------------------------------------------

void CHotByteDisp::PrintValue()
{
    // Until OnUpdateUI hands over a value the display prints nothing, so it shows no number before
    // the output has been on.
    if (!m_value) return;
    ClearDots();
    SetDefaultFont();
    PrintText(0, 0, CString::Formatted(u"%4d", int(m_value->load())).GetString());
}

void CHotByteDisp::Draw(GGraphics* g, CVISkinManager* skin)
{
    PrintValue();
    CHotLCD::Draw(g, skin);
}

void CHotByteDisp::Paint(CDC* dc, BOOL flag)
{
    PrintValue();
    CHotLCD::Paint(dc, flag);
}

// -- instrument --------------------------------------------------------------------------------

CCalibrateVI::~CCalibrateVI()
{
    // Gives back the AddUser of OnLayoutLoaded; m_user keeps an instrument whose layout never
    // loaded from releasing a use it did not take.
    if (m_meter && m_user) m_meter->RemoveUser();
}

CHotspot* CCalibrateVI::CreateHotspot(int a, int b, DWORD type)
{
    CHotspot* h = nullptr;
    if (type == kHotLCD) {
        h = new CHotByteDisp;
    } else if (type == kHotValueDisplay) {
        auto* d = new CHotVerValueDisplay;
        d->m_ranges = m_meter;
        h = d;
    } else {
        return CVIWindow::CreateHotspot(a, b, type);
    }
    // Displays made here need the sink set by hand; types passed on to the base class return
    // before this line.
    h->SetNotifySink(this);
    return h;
}

BOOL CCalibrateVI::OnLayoutLoaded()
{
    m_display = dynamic_cast<CHotVerValueDisplay*>(FindFirstHotspotOfType(kHotValueDisplay));
    if (m_display) {
        m_display->m_channelA = m_channelA;
        m_display->m_quantity = CVerMeter::valAverage;
    }
    m_byte1 = dynamic_cast<CHotByteDisp*>(FindHotspotByType(kHotLCD, 1));
    m_byte2 = dynamic_cast<CHotByteDisp*>(FindHotspotByType(kHotLCD, 2));
    PresetRadio(100);
    if (m_meter) {
        for (int ch = 0; ch < 2; ++ch) {
            m_meter->SetCoupling(ch, CMeasureBase::couplingDC);
            m_meter->SetRangeIndex(ch, 7);
        }
        m_meter->MarkChanged(0xFFF);
        m_meter->AddUser();
        m_user = true;
    }
    if (m_gen) {
        m_gen->SetWaveform(4);
        m_gen->SetAmplitude(100);
    }
    return CVIWindow::OnLayoutLoaded();
}

void CCalibrateVI::ClearLayout()
{
    // The generator is switched off before the display pointers are dropped and the base clears
    // the layout.
    if (m_gen) m_gen->SetOutputOn(false);
    m_display = nullptr;
    m_byte1 = m_byte2 = nullptr;
    CVIWindow::ClearLayout();
}

bool CCalibrateVI::IsOutputOn() { return m_gen && m_gen->GetSettings().outputOn; }

void CCalibrateVI::Step(int which, int delta)
{
    if (!IsOutputOn()) return;
    std::atomic<BYTE>& v = which == 1 ? m_value1 : m_value2;
    {
        // The lock keeps the new byte and m_changed together, so a poll can't see the flag without
        // the value it announces.
        CSingleLock l(&GetParams().GetLock(), true);
        const int next = int(v.load()) + delta;
        // Steps stop at the ends instead of wrapping: 255 + 1 gives 256 and 0 - 1 gives -1, and
        // both return with nothing changed, marked or redrawn.
        if (next < 0 || next > 255) return;
        v = static_cast<BYTE>(next);
        m_changed = true;
    }
    RedrawHotspotsOfType(kHotLCD, which);
}

bool CCalibrateVI::OnCalibrationCommand(UINT id)
{
    switch (id) {
    case 100:
    case 101:
        m_channelA = id == 100;
        if (m_display) {
            m_display->m_channelA = m_channelA;
            RedrawHotspot(m_display, TRUE);
        }
        return true;
    case 200:
    case 201:
        Step(1, id == 200 ? 1 : -1);
        return true;
    case 202:
    case 203:
        Step(2, id == 202 ? 1 : -1);
        return true;
    case 300:
        // Only a flag is set; the block is read and written at the next poll, where the stream is
        // at hand.
        m_storeRequest = true;
        return true;
    case 400:
        if (!m_gen) return true;
        m_gen->ToggleOutput();
        // switching on fetches the unit's current values
        m_readRequest = IsOutputOn();
        return true;
    default:
        return false;
    }
}

BOOL CCalibrateVI::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (OnCalibrationCommand(LOWORD(wParam))) return TRUE;
    return CVIWindow::OnCommand(wParam, lParam);
}

bool CCalibrateVI::StoreValues(CStreamIO& s, BYTE v1, BYTE v2)
{
    const BYTE read = 5;
    s.Write(&read, 1);
    const WORD n = s.ReadBE16();
    if (n != kBlockSize) {
        // read out what was announced, so the next command finds the link in step
        std::vector<BYTE> drop(n + 1u);
        s.Read(drop.data(), static_cast<UINT>(drop.size()));
        return false;
    }
    BYTE block[kBlockSize];
    s.Read(block, kBlockSize);
    BYTE ack = 0;
    s.Read(&ack, 1);
    // The block counts only with '!' after it and a first byte of 1 or 2; otherwise nothing is
    // written back.
    if (ack != '!' || (block[0] != 1 && block[0] != 2)) return false;
    // Equal values count as stored, which spares the unit a write.
    if (block[kValue1At] == v1 && block[kValue2At] == v2) return true;
    // Only these two bytes change; the other 46 go back as they were read.
    block[kValue1At] = v1;
    block[kValue2At] = v2;
    // The length follows the command high byte first, as in the reply above: 0 and 48 mean 48
    // bytes.
    const BYTE write[3] = {6, 0, kBlockSize};
    s.Write(write, sizeof write);
    BYTE ready = 0;
    // Takes in the byte that comes before the block is sent; left unread, it would be mistaken for
    // the acknowledgement below.
    s.Read(&ready, 1);
    s.Write(block, kBlockSize);
    s.Read(&ack, 1);
    return ack == '!';
}

BOOL CCalibrateVI::OnPollEvent(CStreamIO* stream)
{
    if (!stream || !stream->IsOpen()) return TRUE;
    // exchange reads and clears the request in one step, so a request made during the fetch is
    // kept for the next poll.
    if (m_readRequest.exchange(false)) {
        const BYTE op = 246;
        stream->Write(&op, 1);
        BYTE values[2];
        stream->Read(values, 2);
        CSingleLock l(&GetParams().GetLock(), true);
        // The fetched values don't set m_changed, so they are not sent straight back to the unit.
        m_value1 = values[0];
        m_value2 = values[1];
    }
    bool send = false;
    BYTE v1, v2;
    {
        CSingleLock l(&GetParams().GetLock(), true);
        // Steps made between two polls merge: three steps from 10 to 13 send one command with 13.
        // Both bytes are copied under the same lock, so they belong together.
        if (m_changed) {
            send = true;
            m_changed = false;
        }
        v1 = m_value1;
        v2 = m_value2;
    }
    if (send) {
        const BYTE cmd[3] = {247, v1, v2};
        stream->Write(cmd, sizeof cmd);
    }
    if (m_storeRequest.exchange(false) && !StoreValues(*stream, v1, v2)) {
        // reported on the user-interface thread, the step ends at once
        if (CInterfaceVI* host = GetHost()) cards::FailFromWorker(*host, IDS_COMMAND_NOT_ACCEPTED);
        return FALSE;
    }
    return TRUE;
}

void CCalibrateVI::OnInstrumentEvent(CStreamIO*)
{
    if (!m_gen) return;
    // the output goes off now, not with some later pass
    m_gen->SetOutputOn(false);
    m_gen->ApplyChanges();
}

void CCalibrateVI::OnUpdateUI(WPARAM code)
{
    // HasValue makes this a one-time hand-over per display. A reloaded layout brings new displays
    // without a value, which are connected here again while the output is on.
    if (IsOutputOn() && m_byte1 && !m_byte1->HasValue()) {
        m_byte1->SetValue(&m_value1);
        if (m_byte2) m_byte2->SetValue(&m_value2);
        RedrawHotspot(m_byte1, TRUE);
        if (m_byte2) RedrawHotspot(m_byte2, TRUE);
    }
    if (code == CVerface::kMeterPollEvent && m_display) RedrawHotspot(m_display, TRUE);
}
