#pragma once
// A card object on the simulated interface unit whose factory makes real instrument windows:
// instrument ids 10101 to 10120 open the test face (layout 10999), each with a resource bit of
// its own. For the tests and the benches.
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "instruments/tests/unitstream.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Reads the unit's counter in every step, as a measuring instrument does.
class PanelWindow : public CVIWindow
{
public:
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> lastSteps{0};
    static inline bool refuseNext = false;
    static inline std::function<void(PanelWindow*)> onCreate;
    std::atomic<int> stepped{0};
    int updates = 0;

    PanelWindow() { ++alive; }
    ~PanelWindow() override { --alive; }

    BOOL OnInitInstrument() override
    {
        if (onCreate) onCreate(this);
        if (refuseNext) {
            refuseNext = false;
            return FALSE;
        }
        return TRUE;
    }
    BOOL OnPollEvent(CStreamIO* stream) override
    {
        const BYTE op = 100;
        stream->Write(&op, 1);
        stream->ReadAckByte();
        stream->ReadBE16();
        ++stepped;
        return TRUE;
    }
    void OnInstrumentEvent(CStreamIO*) override { ++lastSteps; }
    void OnUpdateUI(WPARAM) override { ++updates; }
};

class PanelCard : public UnitCard
{
public:
    static constexpr UINT kPanelLayout = 10999;
    static DWORD MaskOf(UINT id) { return DWORD(1) << (id - 10101); }

    using UnitCard::UnitCard;
    IInstrumentWindow* CreateInstrument(UINT) override { return new PanelWindow; }
    bool GetLayoutResource(UINT id, std::vector<BYTE>& data) override
    {
        if (id < 10101 || id > 10120 || !CInterfaceVI::GetLayoutResource(kPanelLayout, data) || data.size() < 44) return false;
        // the masks follow the version word: one bit of word 0 per instrument, nothing else
        for (size_t i = 4; i < 44; ++i) data[i] = 0;
        const DWORD mask = MaskOf(id);
        for (size_t i = 0; i < 4; ++i) data[4 + i] = static_cast<BYTE>(mask >> (8 * i));
        return true;
    }
};

struct CardPanelFixture
{
    peer::InterfaceUnit unit;
    std::unique_ptr<PanelCard> card;
    HMODULE testModule = nullptr;

    bool Start()
    {
        if (!RegisterPraxiumResources()) return false;
        testModule = RegisterInstrumentTestResources();
        AfxAddResourceModule(testModule);
        CreateSkinManager();
        AddCounter(unit);
        AfxPumpPendingMessages();
        card = std::make_unique<PanelCard>(unit);
        return testModule != nullptr;
    }
    void Stop()
    {
        if (card) card->CloseAllInstruments();
        AfxPumpPendingMessages();
        card.reset();
        // a closed window's object goes on a later turn of the loop, which a loaded machine may
        // not have reached yet: the next test starts without this one's windows
        AfxPumpUntil([] { return PanelWindow::alive == 0; }, 5000);
        AfxRemoveResourceModule(testModule);
        FreeSkinManager();
    }
    // Every open instrument has been stepped by the worker (bounded by 5 s).
    bool WaitUntilAllStepped()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            bool all = true;
            for (CVIEventSink* s : card->GetInstruments().GetArray().Snapshot())
                if (auto* w = dynamic_cast<PanelWindow*>(s); w && w->stepped == 0) all = false;
            if (all) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            AfxPumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};
