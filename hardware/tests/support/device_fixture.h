#pragma once
// One fixture for every device test: the simulated unit behind a device server on loopback, the
// test hive's device key pointing at it, and a card object connected the way the program
// connects, with short time-outs so a fault costs a test little.
#include "hardware/tests/fakes.h"
#include "hardware/verface.h"
#include "platform/registry/tests/temp_registry.h"
#include "tests/peer/device_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class CScope;
class CVerMeter;

namespace devtest {

constexpr DWORD kConnectTimeoutMs = 2000;
constexpr DWORD kReadTimeoutMs = 400;
constexpr DWORD kSendTimeoutMs = 1000;

// A card object of the interface with the interface object's worker hooks; its passes also
// apply the scope's changes, as the scope's users do.
class TestCard : public CVerface
{
public:
    ~TestCard() override { StopWorker(); }
    StreamHandle CreateLinkStream() override;
    void ApplyChanges() override;
    bool OnPoll() override;
    // Extra work of each pass on the worker, under the communication lock; tests set it.
    std::function<void(TestCard&)> onPoll;
    // Sub-devices this card has no class for, as a card class may leave some out.
    std::set<int> without;
    // Layouts of test instruments by id; the program's resources for the others.
    std::map<UINT, std::vector<BYTE>> layouts;
    bool GetLayoutResource(UINT id, std::vector<BYTE>& data) override;

protected:
    std::unique_ptr<CVerDevice> NewSubDevice(int n) override;
};

// The main frame's side: records WM_COMMNOTIFY codes, runs work posted to the user-interface
// thread when the test pumps it, and ends the card's polling on code 5.
class RecordingShell : public FakeShell
{
public:
    void PostCommNotify(WPARAM code, LPARAM param) override;
    std::vector<WPARAM> Codes();
    CInterfaceVI* card = nullptr;

private:
    std::mutex m_codesMutex;
    std::vector<WPARAM> m_codes;
};

class DeviceFixture : public ::testing::Test
{
protected:
    // Starts the server with a unit of this revision and firmware and connects the card; the
    // scope and meter exist afterwards, with the settings every test starts from, and the
    // records are empty.
    void Connect(int revision = 2, int firmware = 512);
    void TearDown() override;

    CScope& Scope();
    CVerMeter& Meter();
    // One pass of the worker's ApplyChanges, on this thread, under the communication lock,
    // then Sync.
    void Pass();
    // A round trip (the revision query), so the unit has taken every command sent before it,
    // also those without a reply. The records leave it out.
    void Sync();
    // Runs f under the communication lock, as the worker's steps do.
    void Locked(const std::function<void()>& f);

    std::vector<peer::CommandRecord> Commands() const;
    std::vector<int> Opcodes() const;
    // The bytes of the last command with the opcode; empty when none.
    peer::Bytes Last(int opcode) const;
    std::vector<std::string> Violations() const { return unit.Violations(); }
    void ClearRecords();

    TempRegistry registry;
    peer::InterfaceUnit unit;
    peer::DeviceServer server{unit};
    RecordingShell shell;
    ReportRecorder reports;
    std::unique_ptr<TestCard> card;
};

}  // namespace devtest
