#pragma once
// The meter instruments on a card object of the simulated unit: the program's resources and
// skin, the instruments in the factory, windows opened by id as a course link opens them, and
// bounded waits that keep the user-interface thread answering the worker.
#include "cards/interface/meters/meterinstruments.h"
#include "cards/interface/meters/metervi.h"
#include "cards/interface/meters/powertempvi.h"
#include "hardware/tests/support/device_fixture.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium.h"
#include "tests/peer/analog.h"
#include "tests/peer/meter_model.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>
#include <thread>

class MeterFixture : public devtest::DeviceFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterPraxiumResources());
        CreateSkinManager();
        RegisterMeterInstruments();
        for (int ch = 0; ch < 2; ++ch) meters::SetLastQuantityCommand(ch, 205);
        meters::SetTemperatureUnitCommand(201);
        meters::SetTemperatureModeCommand(204);
        meters::SetTemperatureOffset(0);
        meters::SetBeepHook([this] { ++beeps; });
        // once the window layer is up, reports become message boxes: catch those too
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> g(boxMutex);
            shown.push_back(r.text);
            shownOn.push_back(std::this_thread::get_id());
            return IDOK;
        });
        Connect();
    }
    void TearDown() override
    {
        if (card) card->CloseAllInstruments();
        AfxPumpPendingMessages();
        shell.Pump();
        devtest::DeviceFixture::TearDown();
        AfxPumpPendingMessages();
        meters::SetBeepHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        FreeSkinManager();
    }

    template <class T>
    T* Open(UINT id)
    {
        return dynamic_cast<T*>(card->ShowInstrument(id, -1, -1));
    }
    template <class T>
    T* Find(UINT id)
    {
        return dynamic_cast<T*>(card->GetInstruments().FindById(id));
    }
    // Pumps the user-interface thread until the test holds, at most ms.
    bool WaitFor(const std::function<bool()>& test, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            AfxPumpPendingMessages();
            if (test()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // n complete measurements of the meter from now, with their update messages handled.
    bool WaitMeasurements(int n)
    {
        const int start = unit.Meter().Starts();
        return WaitFor([&] { return unit.Meter().Starts() >= start + n + 1; });
    }
    void Command(CVIWindow* w, UINT id) { w->SendMessage(WM_COMMAND, id, 0); }
    void CloseAll()
    {
        card->CloseAllInstruments();
        WaitFor([&] { return card->GetInstruments().GetArray().GetCount() == 0; });
    }
    // The window's face as a PNG under build/screenshots/cards.
    bool SaveFace(CVIWindow* w, const std::string& name)
    {
        const SIZE s = w->GetLayoutSize();
        Canvas c(s.cx, s.cy);
        w->DrawFace(c.DC(), CRect(0, 0, s.cx, s.cy));
        const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/screenshots/cards";
        std::filesystem::create_directories(folder);
        return c.SavePng(CString::FromUtf8((folder + "/" + name + ".png").c_str()).GetString());
    }
    // Reports and message boxes alike, with the threads they came on.
    std::vector<std::pair<CString, std::thread::id>> Shown()
    {
        std::vector<std::pair<CString, std::thread::id>> all;
        {
            std::lock_guard<std::mutex> g(reports.mutex);
            for (size_t i = 0; i < reports.texts.size(); ++i) all.emplace_back(reports.texts[i], reports.threads[i]);
            reports.texts.clear();
            reports.threads.clear();
        }
        std::lock_guard<std::mutex> g(boxMutex);
        for (size_t i = 0; i < shown.size(); ++i) all.emplace_back(shown[i], shownOn[i]);
        shown.clear();
        shownOn.clear();
        return all;
    }
    bool Reported(const char* prefix)
    {
        for (const auto& [t, thread] : Shown())
            if (t.ToUtf8().rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::mutex boxMutex;
    std::vector<CString> shown;
    std::vector<std::thread::id> shownOn;

    int beeps = 0;
};
