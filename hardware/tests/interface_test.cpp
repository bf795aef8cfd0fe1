// The interface object's sub-devices wired together: creation, the relay lock, the worker hooks,
// the auto-range step and the card data of the setup stream.
#include "charts/scopebuffer.h"
#include "hardware/instrumentfactory.h"
#include "hardware/relays.h"
#include "hardware/scope.h"
#include "hardware/tests/support/device_fixture.h"
#include "hardware/vermeter.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "tests/peer/counter_model.h"
#include "tests/peer/meter_model.h"

#include <gtest/gtest.h>

#include <mutex>

using devtest::DeviceFixture;
using peer::Bytes;
using peer::FaultKind;

namespace {

struct Interface : DeviceFixture {
    // Store and Load run the card data through card->Serialize in both directions, without the
    // setup header and instrument list that SerializeSetup adds.
    Bytes Store()
    {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            card->Serialize(ar);
            // Closing flushes the archive; GetBytes below would otherwise miss what is still
            // buffered.
            ar.Close();
        }
        return file.GetBytes();
    }
    void Load(const Bytes& b)
    {
        CMemFile in(b.data(), static_cast<UINT>(b.size()));
        CArchive ar(&in, CArchive::load);
        card->Serialize(ar);
    }
};

// Builds the archive's form of a run of DWORDs, low byte first: 8192 = 0x2000 becomes 00 20 00 00.
Bytes Words(std::initializer_list<DWORD> words)
{
    Bytes b;
    for (DWORD w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(w >> (8 * i)));
    return b;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Puts the factory's fallback back, whatever a test registered.
struct FallbackGuard {
    // Taken when the guard is built, so a test must create the guard before it registers its own
    // fallback; otherwise the test's creator would be the one put back.
    InstrumentCreator before = instrumentfactory::Find(instrumentfactory::kFallback);
    ~FallbackGuard()
    {
        // Empties the one other id that a test here registers. Being in the destructor, this also
        // happens when an ASSERT leaves the test early, so no creator with references to dead
        // locals remains.
        instrumentfactory::Register(10031, {});
        instrumentfactory::Register(instrumentfactory::kFallback, before);
    }
};

// An instrument with its id, as the relays instrument is registered.
struct IdSink : FakeSink {
    explicit IdSink(UINT id)
    {
        // The id lets the card recognise the sink as that instrument, and Activate makes it its
        // own window so that it can receive messages.
        SetId(id);
        Activate();
    }
};

}  // namespace

TEST_F(Interface, CreateDevicesMakesOneToSeven)
{
    Connect(2);
    card->CreateDevices();
    Sync();
    std::vector<Bytes> creates;
    // Other commands are filtered out, but the order of the creates is kept and checked: 1 to 7,
    // and no 8, which is made on demand.
    for (const auto& c : Commands())
        if (c.Opcode() == 14) creates.push_back(c.bytes);
    EXPECT_EQ(creates, (std::vector<Bytes>{{14, 1}, {14, 2}, {14, 3}, {14, 4}, {14, 5}, {14, 6}, {14, 7}}));
    EXPECT_EQ(unit.CreatedSubDevices(), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NE(card->GetSubDevice(CVerface::subRelays), nullptr);
    EXPECT_NE(card->GetSubDevice(CVerface::subCounter), nullptr);
}

TEST_F(Interface, RefusedCreateIsShownAndTheObjectStays_RefusedDeleteIsSilent)
{
    Connect(2);
    // The fault is armed before the call, so this create is the command that gets refused.
    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 14});
    card->CreateSubDevice(CVerface::subCounter);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"20014|%1|%2"));
    EXPECT_NE(card->GetSubDevice(CVerface::subCounter), nullptr);
    unit.ArmFault({.kind = FaultKind::Refuse, .opcode = 15});
    card->DestroySubDevice(CVerface::subCounter);
    // The count is still the one from the refused create: the refused delete added no report, and
    // the object is gone all the same.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(card->GetSubDevice(CVerface::subCounter), nullptr);
}

TEST_F(Interface, RelayLockFromACoursePage)
{
    Connect(2);
    IdSink relaysVi(CVerface::kRelaysInstrument);
    card->GetInstruments().Add(&relaysVi);

    // no worker: the state goes out at once
    EXPECT_EQ(card->ExecuteCommand(1, u"1,5"), 1);
    EXPECT_TRUE(card->IsRelaysLocked());
    // Locking closes an open relays instrument, and while the lock holds ShowInstrument returns
    // null for it.
    EXPECT_EQ(relaysVi.Messages(), std::vector<UINT>{CVIEventSink::kCloseMessage});
    EXPECT_EQ(card->ShowInstrument(CVerface::kRelaysInstrument, -1, -1), nullptr);
    Sync();
    EXPECT_EQ(Last(50), (Bytes{50, 5}));
    EXPECT_EQ(unit.Relays().State(), 5);
    // The list was given the address of a local object, so the entry is taken out here.
    card->GetInstruments().Remove(&relaysVi);

    // the update handler of the relays instrument is off while locked
    EXPECT_EQ(card->ExecuteCommand(2, u"1,5"), 0);

    // a setup stream read while locked keeps the locked state
    CRelays::SetState(0x77);
    const Bytes stored = Store();
    CRelays::SetState(5);
    Load(stored);
    EXPECT_EQ(CRelays::GetState(), 5);

    // unlocking twice: the second time changes nothing
    ClearRecords();
    card->ExecuteCommand(1, u"0,9");
    EXPECT_FALSE(card->IsRelaysLocked());
    Sync();
    EXPECT_EQ(Last(50), (Bytes{50, 9}));
    ClearRecords();
    // Already unlocked, so the whole command is ignored: the 3 is neither sent nor kept, and 9
    // stays.
    card->ExecuteCommand(1, u"0,3");
    Sync();
    EXPECT_TRUE(Last(50).empty());
    EXPECT_EQ(CRelays::GetState(), 9);

    // with a worker running, its next pass sends it
    FakeSink other;
    other.Activate();
    card->RegisterInstrument(&other);
    // Waits for the loop before giving the command; otherwise the state might go out directly, as
    // in the first case, and the worker's path would not be tested.
    ASSERT_TRUE(WaitFor([&] { return card->IsLoopRunning(); }));
    card->ExecuteCommand(1, u"1,6");
    EXPECT_TRUE(WaitFor([&] { return unit.Relays().State() == 6; }));
    // The worker has to stop before the local sink it serves is destroyed.
    card->StopWorker();
    EXPECT_TRUE(Violations().empty());
}

TEST_F(Interface, MeterHooksReadTheValuesAndPollTheInstrumentsWith80)
{
    Connect(2);
    unit.Analog().SetSignal(0, peer::Signal::Dc(0.5));
    Meter().SetRangeIndex(0, 3);
    Meter().AddUser();
    std::mutex m;
    std::vector<int> codes;
    FakeSink vi;
    vi.onEvent = [&](int code) {
        // The handler runs on the worker's thread while the test counts the codes, so both sides
        // take this mutex.
        std::lock_guard<std::mutex> g(m);
        codes.push_back(code);
    };
    vi.Activate();
    card->RegisterInstrument(&vi);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(m);
        // Two polls show that the loop goes round again and did not just make a single pass.
        return std::count(codes.begin(), codes.end(), CVerface::kMeterPollEvent) >= 2;
    }));
    // The input is a constant 0.5 V, so the average must match it to within 1/511, about 0.002.
    EXPECT_NEAR(CVerMeter::GetResult(0)[CVerMeter::valAverage], 0.5, 1.0 / 511);
    // Stops the worker before the commands are examined and before the locals its handler uses go
    // away.
    card->StopWorker();
    const auto ops = Opcodes();
    // the pass: status, values, then the next start
    const std::vector<int> statusAndValues{101, 102};
    // Searches for 101 directly followed by 102, so a pass that reads the values without first
    // asking for the status does not count.
    EXPECT_NE(std::search(ops.begin(), ops.end(), statusAndValues.begin(), statusAndValues.end()), ops.end());
    EXPECT_NE(std::find(ops.begin(), ops.end(), 98), ops.end());
    EXPECT_TRUE(Violations().empty());
}

TEST_F(Interface, AutoRangeChannelAThroughMeterOrScope)
{
    Connect(2);
    // With range 3, 0.9 steps up to 4, 0.1 steps down to 2 and 0.5 stays. The flag decides whether
    // the new range goes out with the meter's command 96 or the scope's 217.
    struct Case {
        bool meter;
        int from;
        double value;
        int to;
        bool stepped;
        int opcode;
    } cases[] = {
        {true, 8, 1000, 8, false, 0},   // top
        {true, 3, 0.9, 4, true, 96},
        {false, 3, 0.9, 4, true, 217},
        {false, 3, 0.1, 2, true, 217},
        {false, 0, 0.0, 0, false, 0},   // bottom
        {true, 3, 0.5, 3, false, 0},    // inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Scope().SetRangeIndex(0, c.from);
        // Sends the starting range first and clears the records, so that a command seen afterwards
        // comes from the auto-range step.
        Pass();
        ClearRecords();
        bool stepped = false;
        Locked([&] { stepped = card->AutoRangeChannelA(c.value, c.meter); });
        Sync();
        EXPECT_EQ(stepped, c.stepped);
        EXPECT_EQ(Scope().GetRangeIndex(0), c.to);
        if (c.stepped) {
            EXPECT_EQ(Opcodes(), std::vector<int>{c.opcode});
            // The third byte of both commands carries the new range index.
            EXPECT_EQ(Last(c.opcode)[2], c.to);
        } else {
            EXPECT_TRUE(Opcodes().empty());
        }
    }
}

TEST_F(Interface, CardDataOfTheSetupStream)
{
    Connect(2);
    card->CreateSubDevice(CVerface::subRelays);
    card->CreateSubDevice(CVerface::subCounter);
    CRelays::SetState(0xA5);
    CScope& s = Scope();
    s.SetRangeIndex(0, 3);
    s.SetRangeIndex(1, 8);
    Pass();
    // One sample in the first buffer and none in the second keep the expected bytes short and
    // cover the empty buffer too.
    CScope::Buffer(0).SetSize(1);
    CScope::Buffer(1).SetSize(0);
    CScope::Buffer(0).SetScale(1.0);
    CScope::Buffer(1).SetScale(1.0);
    CVerMeter::SetShunt(0, 1.0);
    CVerMeter::SetShunt(1, 1.0);

    // After the version, a word for each sub-device in turn says whether a record follows: 0 for
    // absent, 1 for present.
    Bytes expected = Words({1, 0, 1, 1});  // version; 1 absent; 2 present: its version
    expected.push_back(0xA5);                // the relay state
    Append(expected, Words({0, 0, 1}));      // 3 and 4 absent; 5 present
    // The scope's record holds the ranges 3 and 8 set above.
    Append(expected, Words({1, 9, 9, 1, 0, 3, 1, 0, 8, 0, 0, 100, 0, 8192, 0}));
    const Bytes one{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1.0
    // A buffer with one sample stores 1 and 0 after its version and ends with two sample bytes;
    // the empty one below stores 0 and -1 and ends after its scale.
    Append(expected, Words({2, 1, 0}));
    Append(expected, one);
    Append(expected, {0, 0});
    Append(expected, Words({2, 0, static_cast<DWORD>(-1)}));
    Append(expected, one);
    Append(expected, Words({1, 2, 0, 3, 0, 8}));  // 6 present: version 2, couplings and ranges
    // The two shunts of 1.0 set above, one for each channel.
    Append(expected, one);
    Append(expected, one);
    Append(expected, Words({1, 1, 0}));  // 7 present with its version; 8 absent
    const Bytes stored = Store();
    EXPECT_EQ(stored, expected);

    // and back
    CRelays::SetState(0);
    s.SetRangeIndex(0, 7);
    Load(stored);
    EXPECT_EQ(CRelays::GetState(), 0xA5);
    EXPECT_EQ(s.GetRangeIndex(0), 3);
    ClearRecords();
    Pass();
    // Loading marks the relay state as changed, so the next pass sends it to the unit.
    EXPECT_EQ(Last(50), (Bytes{50, 0xA5}));

    // a record for a sub-device this object cannot have is refused
    card->DestroySubDevice(CVerface::subFuncGen);
    // Keeps the card from making this sub-device again, so Load meets a record with no object to
    // read it: the third flag word below is 1.
    card->without = {CVerface::subFuncGen};
    Bytes bad = Words({1, 0, 0, 1});
    EXPECT_THROW(Load(bad), CInvalidArgException);
}

TEST_F(Interface, ExternalMeterIsCreatedBeforeItsRecordIsRead)
{
    Connect(2);
    ASSERT_EQ(card->GetSubDevice(CVerface::subMetraHit), nullptr);
    // The version, seven absent sub-devices, then 8 as present and its record's version.
    // Sub-device 8 does not exist yet, so Load has to create it before it can pass the record on.
    Load(Words({1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    Sync();
    EXPECT_EQ(Last(14), (Bytes{14, 8}));
    EXPECT_NE(card->GetSubDevice(CVerface::subMetraHit), nullptr);
}

TEST_F(Interface, FactoryGivesEachIdItsSubDevices)
{
    Connect(2);
    card->CreateDevices();
    const FallbackGuard guard;
    std::vector<InstrumentDevices> made;
    // Notes what the factory is given and returns no window, so CreateInstrument returns null and
    // each call leaves one entry in made.
    instrumentfactory::Register(instrumentfactory::kFallback, [&](const InstrumentDevices& d) -> IInstrumentWindow* {
        made.push_back(d);
        return nullptr;
    });
    using S = CVerface::SubDevice;
    struct Case {
        UINT id;
        std::vector<int> devices;
        bool flag;
        int channel, mode;
    } cases[] = {
        {10011, {S::subDigIO, S::subRelays}, false, 0, -1}, {10021, {S::subDigIO, S::subRelays}, false, 0, -1},
        {10031, {S::subFuncGen}, false, 0, -1},             {10036, {S::subFuncGen}, false, 0, -1},
        {10041, {S::sub3PhaseGen}, false, 0, -1},           {10048, {S::sub3PhaseGen}, false, 0, -1},
        {10051, {S::subScope}, false, 0, -1},               {10115, {S::subScope}, false, 0, 0},
        {10060, {S::subFuncGen, S::subMeter}, false, 0, -1}, {10061, {S::subMeter}, true, 0, -1},
        {10062, {S::subMeter}, false, 0, -1},               {10065, {S::subMeter}, true, 0, -1},
        {10068, {S::subMeter}, false, 0, -1},               {10072, {S::subMetraHit}, false, 4, -1},
        {10500, {}, false, 0, -1},
    };
    for (const Case& c : cases) {
        made.clear();
        EXPECT_EQ(card->CreateInstrument(c.id), nullptr);
        ASSERT_EQ(made.size(), 1u) << c.id;
        const InstrumentDevices& d = made[0];
        EXPECT_EQ(d.iface, card.get());
        std::vector<CVerDevice*> want;
        // Looked up after CreateInstrument, because 10072 needs sub-device 8, which CreateDevices
        // did not make and which appears during that call.
        for (int n : c.devices) want.push_back(card->GetSubDevice(n));
        EXPECT_EQ(d.devices, want) << c.id;
        for (CVerDevice* p : d.devices) EXPECT_NE(p, nullptr) << c.id;
        EXPECT_EQ(d.flag, c.flag) << c.id;
        EXPECT_EQ(d.channel, c.channel) << c.id;
        EXPECT_EQ(d.mode, c.mode) << c.id;
    }
    // an id's own creator comes before the fallback
    bool own = false;
    instrumentfactory::Register(10031, [&](const InstrumentDevices&) -> IInstrumentWindow* {
        own = true;
        return nullptr;
    });
    made.clear();
    card->CreateInstrument(10031);
    EXPECT_TRUE(own);
    EXPECT_TRUE(made.empty());
    // An empty creator frees the id again; the registered one refers to the local flag.
    instrumentfactory::Register(10031, {});
}

TEST_F(Interface, ExternalMeterInstrumentCreatesSubDeviceEightFirst)
{
    Connect(2);
    const FallbackGuard guard;
    CVerDevice* given = nullptr;
    instrumentfactory::Register(instrumentfactory::kFallback, [&](const InstrumentDevices& d) -> IInstrumentWindow* {
        // The list may be empty, so it is checked before its first entry is taken; null then fails
        // the test below.
        given = d.devices.empty() ? nullptr : d.devices[0];
        return nullptr;
    });
    // Without this the test would prove nothing: the sub-device must come from the
    // CreateInstrument call.
    ASSERT_EQ(card->GetSubDevice(CVerface::subMetraHit), nullptr);
    card->CreateInstrument(10069);
    Sync();
    EXPECT_EQ(Last(14), (Bytes{14, 8}));
    EXPECT_NE(given, nullptr);
    EXPECT_EQ(given, card->GetSubDevice(CVerface::subMetraHit));
}

namespace {

// A window of the factory without a window system; it reads its position and one word.
class RecordWindow : public FakeSink, public IInstrumentWindow
{
public:
    CVIEventSink* GetSink() override { return this; }
    bool CreateInstrumentWindow() override { return true; }
    void LoadLayout(CArchive&) override {}
    BOOL OnInitInstrument() override { return true; }
    BOOL OnLayoutLoaded() override
    {
        // The sink becomes active once its layout is loaded, and from then on it can be sent the
        // close message.
        Activate();
        return true;
    }
    void PlaceWindow(int, int, int) override {}
    void ShowNormal() override { Show(true); }
    void DestroyInstrument() override {}
    // Takes exactly 4 + 4 + 1 + 4 = 13 bytes, the same as the test below writes after each id.
    // Another length would shift the next instrument's id and break the rest of the stream.
    void SerializeWindow(CArchive& ar) override
    {
        DWORD left, top;
        BYTE visible;
        ar >> left >> top >> visible >> state;
    }
    DWORD state = 0;
};

}  // namespace

TEST_F(Interface, RelaysInstrumentReadWhileLockedIsClosedAndTheStreamGoesOn)
{
    Connect(2);
    Bytes layout = Words({1});
    for (int i = 0; i < 10; ++i) Append(layout, Words({0}));
    card->layouts[CVerface::kRelaysInstrument] = layout;
    card->layouts[10031] = layout;
    // Owns the windows, while the card gets plain pointers; the card must let go of them before
    // this vector is cleared.
    std::vector<std::unique_ptr<RecordWindow>> windows;
    const FallbackGuard guard;
    instrumentfactory::Register(instrumentfactory::kFallback, [&](const InstrumentDevices&) -> IInstrumentWindow* {
        windows.push_back(std::make_unique<RecordWindow>());
        return windows.back().get();
    });
    // Locks before the card data is stored and read back, so the relays instrument in the stream
    // meets a closed lock.
    card->ExecuteCommand(1, u"1,5");
    const Bytes cardData = Store();
    Bytes stream = Words({CInterfaceVI::kSetupMagic, CInterfaceVI::kSetupVersion});
    Append(stream, cardData);
    // Id 21 stands for 10021, followed by left and top; then come the visible byte and the state
    // word 0xAB.
    Append(stream, Words({21, 10, 20}));  // the relays instrument, stored below 10000
    stream.push_back(1);
    Append(stream, Words({0xAB, 31, 30, 40}));  // then the function generator's
    stream.push_back(1);
    // The state of the second window, then an id of 0, which ends the list of instruments.
    Append(stream, Words({0xCD, 0}));
    {
        CMemFile in(stream.data(), static_cast<UINT>(stream.size()));
        CArchive ar(&in, CArchive::load);
        card->SerializeSetup(ar);
    }
    // Both windows are made: the locked one is created and reads its record first, since its bytes
    // have to be consumed before the next id can be found.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->state, 0xABu);  // read, then closed
    EXPECT_EQ(windows[0]->Messages(), std::vector<UINT>{CVIEventSink::kCloseMessage});
    EXPECT_EQ(card->GetInstruments().FindById(CVerface::kRelaysInstrument), nullptr);
    EXPECT_EQ(windows[1]->state, 0xCDu);
    EXPECT_EQ(card->GetInstruments().FindById(10031), windows[1].get());
    EXPECT_EQ(CRelays::GetState(), 5);

    // unlocked, the relays instrument stays
    card->CloseAllInstruments();
    // Unlocks with the state unchanged, so the lock is what differs between the two readings of
    // the same stream.
    card->ExecuteCommand(1, u"0,5");
    windows.clear();
    {
        CMemFile in(stream.data(), static_cast<UINT>(stream.size()));
        CArchive ar(&in, CArchive::load);
        card->SerializeSetup(ar);
    }
    EXPECT_NE(card->GetInstruments().FindById(CVerface::kRelaysInstrument), nullptr);
    // The windows are destroyed at the end of the test, before the fixture's card, so the card
    // drops them here.
    card->CloseAllInstruments();
}
