// The card road end to end: the simulated unit with its bench, the set-up through the catalogue
// on the headless host, instruments opened by id as course links open them, the wire.
#include "cards/interface/cardcatalogue.h"
#include "cards/interface/cardsetup.h"
#include "cards/interface/meters/metervi.h"
#include "cards/tests/support/benchprobe.h"
#include "cards/tests/support/cardfixture.h"
#include "hardware/hostshell.h"
#include "hardware/vermeter.h"
#include "tests/peer/meter_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using cardtest::BenchProbeVI;
constexpr UINT kPlainFace = 10899;  // a layout no instrument class claims

class CardRoad : public cardtest::CardFixture
{
};

TEST_F(CardRoad, TheGenericCardReadsTheBenchThroughAnInstrumentOpenedById)
{
    StartPeer("meters:dc");
    CVerface* card = SetupCard(7);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->IsConnected());
    EXPECT_EQ(host.GetCurrentCardId(), 0);
    // the interface's sub-devices 1 to 7 on the wire, in order
    std::vector<std::vector<uint8_t>> creates;
    for (const auto& c : Commands())
        if (c.Opcode() == 14) creates.push_back(c.bytes);
    ASSERT_EQ(creates.size(), 7u);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(creates[n - 1], (std::vector<uint8_t>{14, uint8_t(n)}));

    ClearRecords();
    auto* probe = dynamic_cast<BenchProbeVI*>(Open(BenchProbeVI::kId));
    ASSERT_NE(probe, nullptr);
    EXPECT_GT(card->GetPollCount(), 0);
    // a reading after the meter has measured: 1 V on the 2 V range
    ASSERT_TRUE(WaitForUpdates(probe, 1));
    ASSERT_TRUE(AfxPumpUntil([&] {
        Pump();
        return std::abs(CVerMeter::GetResult(0)[CVerMeter::valAverage] - 1.0) < 2.0 / 511;
    }, 4000));
    ASSERT_TRUE(WaitForUpdates(probe, 2));
    const double shown = std::stod(probe->Reading().ToUtf8());
    EXPECT_NEAR(shown, unit.Meter().Quantities(0).average, 0.0015);
    EXPECT_NEAR(shown, 1.0, 2.0 / 511);

    // the meter's road on the wire: mode with A on range 4, start, status, values
    const auto ops = Opcodes();
    auto at = [&](int op) { return std::find(ops.begin(), ops.end(), op); };
    ASSERT_NE(at(97), ops.end());
    ASSERT_NE(at(98), ops.end());
    ASSERT_NE(at(102), ops.end());
    EXPECT_LT(at(97), at(98));
    EXPECT_LT(at(98), at(102));
    for (const auto& c : Commands())
        if (c.Opcode() == 97) {
            EXPECT_EQ(c.bytes[4] & 0x7F, 4);  // the gain word's low byte: A's range
        }
    EXPECT_TRUE(unit.Violations().empty());

    const std::string png = Screenshot(probe, "generic");
    ASSERT_FALSE(png.empty());
    EXPECT_GT(std::filesystem::file_size(png), 500u);
}

TEST_F(CardRoad, AnIdNoFactoryKnowsOpensAPlainWindowAndASecondOpenActivatesIt)
{
    StartPeer();
    CVerface* card = SetupCard(7);
    ASSERT_NE(card, nullptr);
    CVIWindow* plain = Open(kPlainFace);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(CVIWindow));
    EXPECT_EQ(plain->GetTitle(), CString(u"PLAIN FACE"));
    ASSERT_TRUE(WaitForUpdates(plain, 2));  // the worker steps it like any instrument
    EXPECT_FALSE(Screenshot(plain, "generic").empty());

    plain->ShowWindow(SW_HIDE);
    EXPECT_EQ(Open(kPlainFace), plain);
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_EQ(card->GetInstruments().GetArray().GetCount(), 1);
}

TEST_F(CardRoad, WithoutHardwareTheSetupRunsAndTheInstrumentsReadNothing)
{
    CVerMeter::Result before = CVerMeter::GetResult(0);
    CVerface* card = SetupCard(7);  // no peer: the null stream
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->IsConnected());
    for (int n = 1; n <= 7; ++n) EXPECT_NE(card->GetSubDevice(n), nullptr) << n;
    ASSERT_EQ(host.Pages().size(), 1u);
    auto* probe = dynamic_cast<BenchProbeVI*>(Open(BenchProbeVI::kId));
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(WaitForUpdates(probe, 3));
    EXPECT_EQ(CVerMeter::GetResult(0), before);  // nothing came in
    EXPECT_EQ(reports.Count(), 0u);
}

// A voltmeter shows a reading only while the unit measures: after the link is lost its display
// is blank when it opens again, and the host hears that the card has no interface; a card
// without hardware shows no digits either.
TEST_F(CardRoad, AVoltmeterShowsAReadingOnlyWhileAUnitMeasures)
{
    StartPeer("meters:dc");
    CVerface* card = SetupCard(7);
    ASSERT_NE(card, nullptr);
    auto* meter = dynamic_cast<CMeterVI*>(Open(10061));
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(meter->GetDisplay(), nullptr);
    auto digits = [&] {
        Pump();
        CMeterVI* w = dynamic_cast<CMeterVI*>(Window(10061));
        if (!w || !w->GetDisplay()) return CString(u"<closed>");
        w->GetDisplay()->PrepareTexts();
        return CString(w->GetDisplay()->GetValueText());
    };
    // 1 V on A, in whatever range the input was left in
    ASSERT_TRUE(AfxPumpUntil([&] { return std::abs(std::stod("0" + digits().Trim().ToUtf8()) - 1.0) < 0.05; }, 30000))
        << digits().ToUtf8();
    EXPECT_FALSE(Screenshot(meter, "lost-unit-before").empty());

    // the unit goes: the worker's next pass fails, the message shows, the instrument closes
    server.Stop();
    auto heard = [&] {
        const auto codes = host.Shell().Codes();
        return std::find(codes.begin(), codes.end(), kCommNotifyLinkLost) != codes.end();
    };
    ASSERT_TRUE(AfxPumpUntil([&] {
        Pump();
        return Window(10061) == nullptr && reports.Count() > 0 && heard();
    }, 30000)) << "closed " << (Window(10061) == nullptr) << " reports " << reports.Count() << " heard " << heard();
    EXPECT_FALSE(card->IsConnected());

    // opened again it shows no reading, however long it stays open
    meter = dynamic_cast<CMeterVI*>(Open(10061));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(digits(), CString(u""));
    ASSERT_TRUE(WaitForUpdates(meter, 3));
    EXPECT_EQ(digits(), CString(u""));
    EXPECT_FALSE(CVerMeter::HasResult());
    EXPECT_FALSE(meter->GetDisplay()->m_lowerText.IsEmpty());  // the range is a setting
    EXPECT_FALSE(Screenshot(meter, "lost-unit-after").empty());

    // no unit at all: the same blank, never a reading of 0
    host.DestroyCard();
    ASSERT_NE(SetupCardOn(7, std::make_shared<CStreamNUL>()), nullptr);
    meter = dynamic_cast<CMeterVI*>(Open(10061));
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(WaitForUpdates(meter, 3));
    EXPECT_EQ(digits(), CString(u""));
    EXPECT_FALSE(Screenshot(meter, "no-unit").empty());
}

// A card with a check, set up through its own row of the catalogue.
class CheckedCard : public CVerface
{
public:
    CheckedCard() { m_updateSettleMs = 500; }
    ~CheckedCard() override { StopWorker(); }

protected:
    CString GetUpdaterPath() override { return CString::FromUtf8(CARDS_STUB_UPDATER_PATH); }
};

TEST_F(CardRoad, TheCardCheckRunsOnlyWhileConnectedAndUpdatesAnOlderCard)
{
    constexpr int kTestCard = 249;
    std::optional<WORD> version;
    WORD required = 0;
    cards::catalogue::Register(kTestCard, [&](cards::ICardSetupHost& h, StreamHandle s) {
        cards::CardSetupParts parts;
        parts.create = [] { return new CheckedCard; };
        parts.check = cards::CardCheck{3, 0, 1, required};
        version = cards::RunCardSetup(h, std::move(s), parts).cardVersion;
    });
    ScaleTime(10);  // the half second after an update
    StartPeer();

    struct Case {
        const char* what;
        bool peer;
        std::optional<uint16_t> card;  // the version the card reports; none: no card
        WORD required;
        std::optional<WORD> result;
        int queries;  // version queries (240 to the whole bus)
        bool updated;
    };
    const Case cases[] = {
        {"no version asks only whether it answers", true, 200, 0, 200, 1, false},
        {"older card goes through the update library", true, 258, 259, 258, 2, true},
        {"as new as required", true, 259, 259, 259, 1, false},
        {"newer than required", true, 300, 259, 300, 1, false},
        {"a card that does not answer is not updated", true, std::nullopt, 259, 0, 1, false},
        {"no hardware: no check", false, 258, 259, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.DestroyCard();
        unit.WithCards([](peer::CardBus& bus) { bus.Clear(); });
        if (c.card) unit.AddCard(peer::CardConfig{.cardId = 3, .identByte = 0, .busAddress = 1, .firmwareVersion = *c.card});
        ClearRecords();
        required = c.required;
        version.reset();
        SetupCardOn(kTestCard, c.peer ? Probe() : std::make_shared<CStreamNUL>());
        EXPECT_EQ(host.GetCurrentCardId(), kTestCard);
        EXPECT_EQ(version, c.result);
        int queries = 0;
        bool updated = false;
        for (const auto& cmd : Commands()) {
            if (cmd.Opcode() == 82 && std::find(cmd.bytes.begin(), cmd.bytes.end(), 240) != cmd.bytes.end()) ++queries;
            if (cmd.Opcode() == 3) updated = true;  // the stub library's byte
        }
        EXPECT_EQ(queries, c.queries);
        EXPECT_EQ(updated, c.updated);
    }
    cards::catalogue::Register(kTestCard, {});
}

// Cards 60 and 600 decide in NewInstrument instead of CreateInstrument.
class OverridingCard : public CVerface
{
public:
    ~OverridingCard() override { StopWorker(); }
    IInstrumentWindow* NewInstrument(UINT id, const ResourceMasks& masks) override
    {
        ++asked;
        return CVerface::NewInstrument(id, masks);
    }
    int asked = 0;
};

TEST_F(CardRoad, ACardThatOverridesNewInstrumentStillActivatesAnOpenOne)
{
    StartPeer();
    constexpr int kTestCard = 248;
    cards::catalogue::Register(kTestCard, [](cards::ICardSetupHost& h, StreamHandle s) {
        cards::CardSetupParts parts;
        parts.create = [] { return new OverridingCard; };
        cards::RunCardSetup(h, std::move(s), parts);
    });
    auto* card = dynamic_cast<OverridingCard*>(SetupCard(kTestCard));
    ASSERT_NE(card, nullptr);
    CVIWindow* first = Open(kPlainFace);
    ASSERT_NE(first, nullptr);
    first->ShowWindow(SW_HIDE);
    EXPECT_EQ(Open(kPlainFace), first);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_EQ(card->asked, 1);
    EXPECT_EQ(card->GetInstruments().GetArray().GetCount(), 1);
    cards::catalogue::Register(kTestCard, {});
}

TEST_F(CardRoad, NotificationFiveReleasesTheRecordingsPollingReference)
{
    CVerface* card = SetupCard(1);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(host.GetCurrentCardId(), 1);
    card->BeginPolling();  // a recording starts
    ASSERT_EQ(card->GetPollCount(), 1);
    card->NotifyComm(5);
    Pump();
    EXPECT_EQ(card->GetPollCount(), 0);
    EXPECT_EQ(host.Shell().Codes(), std::vector<WPARAM>{5});
}

}  // namespace
