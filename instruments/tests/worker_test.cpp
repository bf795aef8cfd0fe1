// An instrument opened from its layout resource, polled by the card object's worker against the
// simulated interface unit, redrawn on the update message and closed.
#include "instruments/hotseg7.h"
#include "instruments/hotstatus.h"
#include "instruments/hotvaluedisplay.h"
#include "instruments/instrumentopen.h"
#include "instruments/viskinmanager.h"
#include "instruments/tests/canvas.h"
#include "instruments/tests/unitstream.h"
#include "platform/mfc/ui/app.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>

namespace {

// Layout id that the tests here open; the missing-layout test uses 10998 instead.
constexpr UINT kTestPanel = 10999;

// Reads the unit's counter in every measurement step and shows it on the face.
class CounterWindow : public CVIWindow
{
public:
    // Atomic because the polling step stores it on the worker's thread while the update handler
    // reads it on the UI thread.
    std::atomic<int> lastValue{0};
    static inline std::atomic<int> closeSteps{0};  // outlives the window
    std::atomic<bool> stepOnUiThread{false};
    int updatesShown = 0;
    bool updateOffUiThread = false;
    // These four are looked up in OnInitInstrument, not created here, and this class does not
    // delete them.
    CHotSeg7* display = nullptr;
    CHotDigSeg7* reg = nullptr;
    CHotValueDisplayBase* readout = nullptr;
    CHotStatus* lamp = nullptr;

    // Fails unless all four hotspots are found, since OnUpdateUI uses the pointers without
    // checking them. The static casts are unchecked too, so the type constant in each lookup has
    // to match the class it is cast to.
    BOOL OnInitInstrument() override
    {
        display = static_cast<CHotSeg7*>(FindHotspotByType(kHotSeg7, 300));
        reg = static_cast<CHotDigSeg7*>(FindHotspotByType(kHotDigSeg7, 310));
        readout = static_cast<CHotValueDisplayBase*>(FindFirstHotspotOfType(kHotValueDisplay));
        lamp = static_cast<CHotStatus*>(FindHotspotByType(kHotStatus, 402));
        return display && reg && readout && lamp;
    }
    // One exchange with the unit: command byte out, acknowledge byte in, then the 16-bit reading.
    // The acknowledge has to be taken first, or it would be read as part of the value.
    BOOL OnPollEvent(CStreamIO* stream) override
    {
        if (::IsUiThread()) stepOnUiThread = true;
        const BYTE op = 100;
        stream->Write(&op, 1);
        stream->ReadAckByte();
        lastValue = stream->ReadBE16();
        return TRUE;
    }
    // The tests expect exactly one such call for each closed window.
    void OnInstrumentEvent(CStreamIO*) override { ++closeSteps; }
    void OnDraw(CDC* dc) override
    {
        ++paints;
        CVIWindow::OnDraw(dc);
    }
    int paints = 0;

    // Shows one reading in four forms. A reading of 5 gives 5 on the display, 1285 in the
    // register, "1.25" in the readout and state 1 on the lamp.
    void OnUpdateUI(WPARAM) override
    {
        if (!::IsUiThread()) updateOffUiThread = true;
        // One copy for the whole update, so that the four hotspots agree even if the worker stores
        // a new reading meanwhile.
        const int value = lastValue;
        // Repaints only when SetNumber returns true; the register and the readout are invalidated
        // at each update.
        if (display->SetNumber(value)) InvalidateHotspot(display, 0, FALSE);
        // Times 257 repeats a value below 256 in both bytes: 5 becomes 0x0505.
        reg->SetValue(value * 257);
        InvalidateHotspot(reg, 0, FALSE);
        CString text;
        text.Format(u"%.2f", value / 4.0);
        readout->SetValueText(text.GetString());
        readout->m_sideText = u"V";
        readout->m_lowerText = u"DC";
        InvalidateHotspot(readout, 0, FALSE);
        SetHotspotState(lamp, static_cast<BYTE>(value & 1));
        // Counted last, so a test that sees the count rise finds the hotspots already set.
        ++updatesShown;
    }
};

class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPraxiumResources();
        m_testModule = RegisterInstrumentTestResources();
        AfxAddResourceModule(m_testModule);
        CreateSkinManager();
        AddCounter(m_unit);
    }
    // GoogleTest runs this after a failed ASSERT too, so it also closes what a test left open. The
    // pumping lets pending window messages finish while the card object, and then the skin
    // manager, still exist.
    void TearDown() override
    {
        m_card->CloseAllInstruments();
        AfxPumpPendingMessages();
        m_card.reset();
        AfxPumpPendingMessages();
        AfxRemoveResourceModule(m_testModule);
        FreeSkinManager();
    }
    // The factory notes the window it makes, so the result can be compared with what the open call
    // returned. Null if the factory was never run, which callers check with ASSERT_NE.
    CounterWindow* Open()
    {
        CounterWindow* made = nullptr;
        CVIWindow* w = OpenInstrumentWindow(*m_card, kTestPanel, [&](UINT, const LayoutMasks&) { return made = new CounterWindow; });
        EXPECT_EQ(w, made);
        return made;
    }

    // Declared before the card object, which is built on a reference to it; members are destroyed
    // in reverse order, so the unit outlives the card object.
    peer::InterfaceUnit m_unit;
    std::unique_ptr<UnitCard> m_card = std::make_unique<UnitCard>(m_unit);
    HMODULE m_testModule = nullptr;
};

TEST_F(WorkerTest, StepsComeFromTheWorkerAndRedrawOnTheUiThread)
{
    CounterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(w->GetId(), kTestPanel);
    EXPECT_EQ(w->GetMasks()[0], 1u);
    EXPECT_TRUE(m_card->IsLoopRunning() || m_card->GetPollCount() > 0);

    // Updates arrive as messages to this thread, so the wait has to pump them; merely sleeping
    // would never let the count rise.
    ASSERT_TRUE(AfxPumpUntil([&] { return w->updatesShown >= 2; }, 5000));
    EXPECT_FALSE(w->stepOnUiThread.load());
    EXPECT_FALSE(w->updateOffUiThread);
    // the display shows a reading of the unit
    const int shown = std::stoi(CString(w->display->GetText()).ToUtf8());
    EXPECT_GE(shown, 1);
    // The worker goes on polling after the redraw, so the face may lag behind: 2 shown with 5 last
    // read is fine, the reverse is not.
    EXPECT_LE(shown, w->lastValue.load());

    // the second zoom and back
    const CSize first = [&] { CRect r; w->GetClientRect(&r); return r.Size(); }();
    w->ToggleZoom();
    CRect zoomed;
    w->GetClientRect(&zoomed);
    EXPECT_GT(zoomed.Width(), first.cx);
    w->ToggleZoom();

    // closing: the worker takes the last step, the window goes, the worker ends by itself
    CounterWindow::closeSteps = 0;
    // The handle is kept because the window object may be gone after closing, while IsWindow can
    // still be asked about the handle.
    HWND h = w->m_hWnd;
    w->PostMessage(WM_CLOSE);
    ASSERT_TRUE(AfxPumpUntil([&] { return !::IsWindow(h); }, 5000));
    EXPECT_TRUE(AfxPumpUntil([&] { return !m_card->IsLoopRunning(); }, 5000));
    EXPECT_EQ(m_card->GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(CounterWindow::closeSteps.load(), 1);
}

// Every skin: open, measure, redraw, zoom, close; a picture of each for a person to look at.
TEST_F(WorkerTest, EverySkinOpensMeasuresRedrawsZoomsAndCloses)
{
    const std::string folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/instruments-screenshots";
    std::filesystem::create_directories(folder);
    for (const char16_t* skin : {u"BLUE", u"BLUEFLAT", u"GRAY", u"GRAYFLAT", u"YELLOW"}) {
        SCOPED_TRACE(CString(skin).ToUtf8());
        // Applied before opening, so the window is created under this skin.
        GetSkinManager()->ApplySkin(skin);
        CounterWindow* w = Open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(AfxPumpUntil([&] { return w->updatesShown >= 2; }, 5000));
        // Both counters are noted first, so the wait below needs a new update as well as a new
        // paint, not ones that have already happened.
        const int paintsBefore = w->paints;
        const int shown = w->updatesShown;
        ASSERT_TRUE(AfxPumpUntil([&] { return w->updatesShown > shown && w->paints > paintsBefore; }, 5000))
            << "an update repaints the face";

        CRect client;
        w->GetClientRect(&client);
        Canvas picture(client.Width(), client.Height());
        w->DrawFace(picture.DC(), client);
        // The mask drops the top byte, which is no part of the pixel's colour: 0xFF000000 is
        // compared as 0. The point lies near the corner, where the bare panel is expected.
        EXPECT_EQ(picture.At(2, 2), GetSkinManager()->m_panelColour & 0x00FFFFFF);
        const std::string file = folder + "/" + CString(skin).ToUtf8() + ".png";
        EXPECT_TRUE(picture.SavePng(CString(file.c_str()).str()));
        // A lower bound that rules out an empty or cut-off picture file.
        EXPECT_GT(std::filesystem::file_size(file), 1000u);

        w->ToggleZoom();
        CRect zoomed;
        w->GetClientRect(&zoomed);
        EXPECT_GT(zoomed.Width(), client.Width());
        w->ToggleZoom();

        HWND h = w->m_hWnd;
        w->PostMessage(WM_CLOSE);
        // The window has to be gone before the next round, because opening this panel while it is
        // still open makes no new window.
        ASSERT_TRUE(AfxPumpUntil([&] { return !::IsWindow(h); }, 5000));
    }
}

TEST_F(WorkerTest, ClosingWithoutAWorkerTakesTheLastStepAtOnce)
{
    CounterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    m_card->StopPolling();  // as while the setup stream is written
    ASSERT_FALSE(m_card->IsLoopRunning());
    // The count is static and carries over from windows closed earlier in the same process.
    CounterWindow::closeSteps = 0;
    HWND h = w->m_hWnd;
    const auto start = std::chrono::steady_clock::now();
    // SendMessage returns only once the close has been handled, so no pumping is needed and the
    // time taken is that of the close itself. The limit shows that it does not wait for a worker
    // that is not there.
    w->SendMessage(WM_CLOSE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(m_card->GetInstruments().GetArray().GetCount(), 0);
    // The layout's first mask is 1, as the first test checks, so zero here means the closed
    // instrument's reservation was given back.
    EXPECT_EQ(m_card->GetInstruments().GetReserved()[0], 0u);
    EXPECT_EQ(CounterWindow::closeSteps.load(), 1);
}

TEST_F(WorkerTest, TheCardClosingItsInstrumentsWithoutAWorkerDoesNotWait)
{
    CounterWindow* a = Open();
    ASSERT_NE(a, nullptr);
    HWND ha = a->m_hWnd;
    m_card->StopPolling();
    const auto start = std::chrono::steady_clock::now();
    // Closes from the card object's side, with no WM_CLOSE from the test; the window must be gone
    // on return, while the list is checked only after pumping.
    m_card->CloseAllInstruments();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(::IsWindow(ha));
    AfxPumpPendingMessages();  // the objects go once the card object has let go of them
    EXPECT_EQ(m_card->GetInstruments().GetArray().GetCount(), 0);
}

TEST_F(WorkerTest, ASingleInstanceInstrumentOpensOnce)
{
    CounterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Hidden first, so that being visible at the end proves the second open brought the existing
    // window back.
    w->ShowWindow(SW_HIDE);
    int made = 0;
    // The factory only counts its calls; it must not run, as the open window is found first.
    EXPECT_EQ(OpenInstrumentWindow(*m_card, kTestPanel, [&](UINT, const LayoutMasks&) -> CVIWindow* { ++made; return nullptr; }), nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(w->IsVisible());
}

TEST_F(WorkerTest, AMissingLayoutIsReportedAndOpensNothing)
{
    std::vector<CString> reports;
    // Collects the report in place of the normal reporting and answers IDOK, so the test does not
    // depend on a user.
    CException::SetReporter([&](const CString& text, UINT) {
        reports.push_back(text);
        return IDOK;
    });
    int made = 0;
    EXPECT_EQ(OpenInstrumentWindow(*m_card, 10998, [&](UINT, const LayoutMasks&) -> CVIWindow* { ++made; return nullptr; }), nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(m_card->GetInstruments().GetArray().GetCount(), 0);
    EXPECT_EQ(reports.size(), 1u);
    // The reporter refers to the local list, so it is removed before that goes out of scope. The
    // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    CException::SetReporter(nullptr);
}

}  // namespace
