/*
 * Connects a card object to a simulated unit over loopback and lets tests read back the commands
 * the unit received. Connect has to run before the helpers that use the card, because they
 * dereference it without a check. Settings changed on the scope or meter go out in Pass, which
 * applies them under the communication lock and then makes a round trip; after that Commands,
 * Opcodes and Last have complete records to read. TearDown takes things down in the reverse order
 * of use: worker, card, server.
 */
#include "hardware/tests/support/device_fixture.h"

#include "hardware/devicekey.h"
#include "hardware/scope.h"
#include "hardware/streamsocket.h"
#include "hardware/vermeter.h"
#include "platform/mfc/cstring.h"

namespace devtest {

namespace {
// Message texts as "id|%1|%2", so a test can tell which one was shown.
BOOL LoadText(UINT id, CString& out)
{
    // The doubled percent signs leave %1 and %2 in the result for a later substitution: id 20014
    // gives "20014|%1|%2".
    out.Format(u"%u|%%1|%%2", id);
    return TRUE;
}
}  // namespace

StreamHandle TestCard::CreateLinkStream()
{
    StreamHandle s = CVerface::CreateLinkStream();
    // The cast gives null for a stream that is no socket, and such a stream goes back unchanged.
    if (auto* socket = dynamic_cast<CStreamSocket*>(s.get())) socket->SetTimeouts(kConnectTimeoutMs, kReadTimeoutMs, kSendTimeoutMs);
    return s;
}

std::unique_ptr<CVerDevice> TestCard::NewSubDevice(int n)
{
    // Null stands for a card without this sub-device; the base is not asked for it.
    return without.count(n) ? nullptr : CVerface::NewSubDevice(n);
}

bool TestCard::GetLayoutResource(UINT id, std::vector<BYTE>& data)
{
    auto it = layouts.find(id);
    if (it == layouts.end()) return CVerface::GetLayoutResource(id, data);
    data = it->second;
    return true;
}

void TestCard::ApplyChanges()
{
    CVerface::ApplyChanges();
    // the scope is applied by its users; here by the test's passes
    if (CVerDevice* d = GetSubDevice(subScope)) d->ApplyChanges();
}

bool TestCard::OnPoll()
{
    CVerface::OnPoll();
    if (onPoll) {
        CSingleLock lock(&GetCommLock(), true);
        onPoll(*this);
    }
    return true;
}

void RecordingShell::PostCommNotify(WPARAM code, LPARAM param)
{
    FakeShell::PostCommNotify(code, param);
    {
        // The worker may add a code while the test reads them, hence the mutex. The inner block
        // releases it before anything is posted.
        std::lock_guard<std::mutex> g(m_codesMutex);
        m_codes.push_back(code);
    }
    // The pointer is copied into the posted work, so the card must still exist when the test
    // pumps.
    if (code == 5 && card) PostToUi([c = card] { c->EndPolling(); });
}

std::vector<WPARAM> RecordingShell::Codes()
{
    std::lock_guard<std::mutex> g(m_codesMutex);
    return m_codes;
}

void DeviceFixture::Connect(int revision, int firmware)
{
    CString::SetStringLoader(&LoadText);
    unit.SetRevision(revision);
    unit.SetFirmware(firmware);
    server.Start();
    // The port is asked for after Start, and the key must be written before the card connects,
    // since the card finds its address there.
    devicekey::WriteServer(CVerface::kModelCode, u"127.0.0.1", server.Port(), u"Test unit");

    card = std::make_unique<TestCard>();
    card->SetShell(&shell);
    shell.card = card.get();
    ASSERT_EQ(card->Connect(false, false), CVerface::kConnected);
    card->CreateSubDevice(CVerface::subScope);
    card->CreateSubDevice(CVerface::subMeter);
    ASSERT_NE(card->GetSubDevice(CVerface::subScope), nullptr);

    // the settings are the program's, not the object's: every test starts from the same ones
    CScope& scope = Scope();
    for (int ch = 0; ch < 2; ++ch) {
        scope.SetRangeIndex(ch, 8);
        scope.SetCoupling(ch, CMeasureBase::couplingDC);
    }
    scope.SetTimebase(9);
    scope.SetTriggerSource(0);
    scope.SetTriggerSlope(0);
    scope.SetPreTrigger(100);
    scope.SetTriggerLevel(0);
    CVerMeter::SetShunt(0, 10.0);
    CVerMeter::SetShunt(1, 10.0);
    // what the new objects raised goes out now, so a test sees only its own commands
    Pass();
    // Clearing comes after the round trip in Pass; done earlier, late setup commands could still
    // land in the test's records.
    ClearRecords();
}

void DeviceFixture::TearDown()
{
    // The card is null when Connect did not get that far. It goes while the server still runs, so
    // what it sends on closing has a receiver.
    if (card) card->StopWorker();
    card.reset();
    server.Stop();
    CString::SetStringLoader(nullptr);
}

CScope& DeviceFixture::Scope() { return *dynamic_cast<CScope*>(card->GetSubDevice(CVerface::subScope)); }

CVerMeter& DeviceFixture::Meter() { return *dynamic_cast<CVerMeter*>(card->GetSubDevice(CVerface::subMeter)); }

void DeviceFixture::Pass()
{
    {
        CSingleLock lock(&card->GetCommLock(), true);
        card->ApplyChanges();
    }
    Sync();
}

namespace {
constexpr BYTE kSyncOpcode = 11;
}

void DeviceFixture::Sync()
{
    // One lock spans the write and the read, so no other thread that takes the lock can pick up
    // this reply.
    CSingleLock lock(&card->GetCommLock(), true);
    StreamHandle s = card->GetStream();
    s->Write(&kSyncOpcode, 1);
    BYTE reply;
    s->Read(&reply, 1);
}

std::vector<peer::CommandRecord> DeviceFixture::Commands() const
{
    std::vector<peer::CommandRecord> out;
    // The filter goes by opcode alone, so a revision query sent by the card itself is left out
    // too.
    for (auto& c : unit.Commands())
        if (c.Opcode() != kSyncOpcode) out.push_back(c);
    return out;
}

void DeviceFixture::Locked(const std::function<void()>& f)
{
    CSingleLock lock(&card->GetCommLock(), true);
    f();
}

std::vector<int> DeviceFixture::Opcodes() const
{
    std::vector<int> ops;
    for (const auto& c : Commands()) ops.push_back(c.Opcode());
    return ops;
}

peer::Bytes DeviceFixture::Last(int opcode) const
{
    const auto cmds = Commands();
    for (auto it = cmds.rbegin(); it != cmds.rend(); ++it)
        if (it->Opcode() == opcode) return it->bytes;
    return {};
}

void DeviceFixture::ClearRecords()
{
    unit.ClearRecords();
    server.ClearRecords();
}

}  // namespace devtest
