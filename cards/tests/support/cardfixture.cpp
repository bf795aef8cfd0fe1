/*
 * Carries a card test from simulated unit to open window. StartPeer prepares the unit, starts the
 * server and writes the device entry; Probe connects through it and hands over the stream, which
 * SetupCardOn passes to the catalogue. Open and Window then work on whichever card the host holds
 * at that moment. StartPeer has to come before SetupCard, or the card is set up on a null stream.
 */
#include "cards/tests/support/cardfixture.h"

#include "cards/registration.h"
#include "cards/interface/cardcatalogue.h"
#include "cards/tests/support/benchprobe.h"
#include "hardware/devicekey.h"
#include "hardware/tests/support/device_fixture.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/chain.h"
#include "platform/win32/timescale.h"
#include "resources/cardtest.h"
#include "resources/praxium.h"
#include "tests/peer/bench.h"

#include <filesystem>

namespace cardtest {

void CardFixture::SetUp()
{
    ASSERT_TRUE(RegisterPraxiumResources());
    m_testModule = RegisterCardTestResources();
    ASSERT_NE(m_testModule, nullptr);
    AfxAddResourceModule(m_testModule);
    CreateSkinManager();
    cards::RegisterAllCards();
    BenchProbeVI::Register();
}

void CardFixture::TearDown()
{
    // Instruments close and their messages are handled while the card still exists. The server
    // stops only after the card is destroyed, so commands sent on the way out still find a peer.
    if (CVerface* card = Card()) card->CloseAllInstruments();
    AfxPumpPendingMessages();
    host.DestroyCard();
    AfxPumpPendingMessages();
    host.Shell().Pump();
    if (m_peerRunning) server.Stop();
    m_peerRunning = false;
    win32::SetTimeScale(1);
    AfxRemoveResourceModule(m_testModule);
    FreeSkinManager();
}

void CardFixture::StartPeer(const std::string& bench, int revision, int firmware)
{
    if (!bench.empty()) {
        ASSERT_TRUE(peer::ApplyBench(unit, bench)) << bench;
    }
    unit.SetRevision(revision);
    unit.SetFirmware(firmware);
    server.Start();
    m_peerRunning = true;
    devicekey::WriteServer(CVerface::kModelCode, u"127.0.0.1", server.Port(), u"Simulated unit");
}

StreamHandle CardFixture::Probe()
{
    if (!m_peerRunning) return std::make_shared<CStreamNUL>();
    // the probing object: connects as the program does, with the tests' short time-outs
    devtest::TestCard probe;
    // A failed connection gives the null stream instead of a null handle, so the set-up can run
    // the same way without hardware.
    if (probe.Connect(false, false) != CVerface::kConnected) return std::make_shared<CStreamNUL>();
    return probe.DetachStream();
}

CVerface* CardFixture::SetupCard(int cardId) { return SetupCardOn(cardId, Probe()); }

CVerface* CardFixture::SetupCardOn(int cardId, StreamHandle stream)
{
    cards::SetupCard(host, cardId, std::move(stream));
    return Card();
}

CVIWindow* CardFixture::Window(UINT id)
{
    CVerface* card = Card();
    return card ? dynamic_cast<CVIWindow*>(card->GetInstruments().FindById(id)) : nullptr;
}

CVIWindow* CardFixture::Open(UINT id)
{
    CVerface* card = Card();
    if (!card) return nullptr;
    // The window is looked up by id after the pump, so one that was already open is returned just
    // like a new one.
    card->ShowInstrument(id, -1, -1);
    AfxPumpPendingMessages();
    return Window(id);
}

void CardFixture::Pump()
{
    host.Shell().Pump();
    AfxPumpPendingMessages();
}

bool CardFixture::WaitForUpdates(CVIWindow* window, int n, DWORD timeoutMs)
{
    if (!window) return false;
    // Counts from the present total: a window that has handled 5 updates and is given n = 2 must
    // reach 7, so earlier updates don't satisfy the wait.
    const int target = window->GetUpdateMessages() + n;
    return AfxPumpUntil([&] {
        host.Shell().Pump();
        return window->GetUpdateMessages() >= target;
    }, timeoutMs);
}

void CardFixture::ScaleTime(double factor) { win32::SetTimeScale(factor); }

std::vector<peer::CommandRecord> CardFixture::Commands() const { return unit.Commands(); }

std::vector<int> CardFixture::Opcodes() const
{
    std::vector<int> ops;
    for (const auto& c : Commands()) ops.push_back(c.Opcode());
    return ops;
}

bool CardFixture::Received(int opcode) const
{
    for (const auto& c : Commands())
        if (c.Opcode() == opcode) return true;
    return false;
}

void CardFixture::ClearRecords()
{
    unit.ClearRecords();
    server.ClearRecords();
}

std::string CardFixture::Screenshot(CVIWindow* window, const std::string& card)
{
    if (!window || !window->GetSafeHwnd()) return {};
    const std::string folder = std::string(PRAXIUM_CARDS_BINARY_DIR) + "/screenshots/cards";
    std::filesystem::create_directories(folder);
    CRect client;
    window->GetClientRect(&client);
    // A picture needs a real area, so an empty client rectangle returns an empty path before the
    // canvas is made.
    if (client.IsRectEmpty()) return {};
    Canvas picture(client.Width(), client.Height());
    window->DrawFace(picture.DC(), client);
    const std::string file = folder + "/" + card + "-" + std::to_string(window->GetId()) + ".png";
    return picture.SavePng(CString::FromUtf8(file).str()) ? file : std::string{};
}

}  // namespace cardtest
