#pragma once
// The end-to-end road of every card test: the simulated unit with a named bench behind its
// device server, the device-server entry in the test hive, the frame's probe, the card's set-up
// through the catalogue on the headless host, instruments opened by id as a course link opens
// them, bounded waits for their update messages, the wire's records, and a picture of a window
// in <build>/screenshots/cards/<card>-<id>.png.
#include "cards/tests/support/headlesshost.h"
#include "hardware/tests/fakes.h"
#include "instruments/viwindow.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/device_server.h"
#include "tests/peer/interface_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cardtest {

class CardFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Applies the named bench (none: the unit's defaults) and starts the device server with a
    // unit of this revision and firmware; the test hive's device entry points at it.
    void StartPeer(const std::string& bench = {}, int revision = 2, int firmware = 512);
    // The frame's probe: a connected stream, or the null stream when nothing answered.
    StreamHandle Probe();
    // Probes (with hardware when the peer runs) and sets the card up through the catalogue.
    CVerface* SetupCard(int cardId);
    CVerface* SetupCardOn(int cardId, StreamHandle stream);
    CVerface* Card() { return host.GetCurrentCard(); }

    // Opens the instrument as "vx-vi:<id - 10000>" does: ShowInstrument(id) on the current card.
    // The open window of the id (also when it was open already), or null.
    CVIWindow* Open(UINT id);
    CVIWindow* Window(UINT id);
    // Pumps the user-interface thread until the window has handled n update messages counted
    // from now on; false when the time ran out.
    bool WaitForUpdates(CVIWindow* window, int n, DWORD timeoutMs = 4000);
    // Pumps the host's posted work and the window messages once.
    void Pump();

    // The program's time runs factor times as fast until the test ends.
    void ScaleTime(double factor);

    // The commands the unit received (the fixture's sync round trips left out).
    std::vector<peer::CommandRecord> Commands() const;
    std::vector<int> Opcodes() const;
    bool Received(int opcode) const;
    void ClearRecords();

    // Draws the window's face into <build>/screenshots/cards/<card>-<id>.png; the path, empty
    // when it could not be written.
    std::string Screenshot(CVIWindow* window, const std::string& card);

    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    // after the server, so the card goes while the server still answers
    HeadlessHost host;
    // after the host: the window layer's start sets a reporter of its own
    ReportRecorder reports;

private:
    bool m_peerRunning = false;
    HMODULE m_testModule = nullptr;
};

}  // namespace cardtest
