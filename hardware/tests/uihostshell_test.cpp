// A worker's stream error reaches the user through the application's shell: the beep and the
// message come on the user-interface thread, through the real exception reporter and box.
#include "hardware/interfacevi.h"
#include "hardware/tests/fakes.h"
#include "hardware/tests/scripted_stream.h"
#include "hardware/uihostshell.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/msgbox.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/hardware.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A card whose worker fails by itself: the first pass succeeds and the second throws a stream
// error, with no real device involved.
class FailingCard : public CInterfaceVI
{
public:
    FailingCard() { SetStopTimeout(500); }
    // The worker calls this class's OnPoll and uses polls, so it has to end before this part of
    // the object is destroyed.
    ~FailingCard() override { StopWorker(); }
    bool Identify() override { return true; }
    bool OnPoll() override
    {
        // The count rises before the throw, so a test can see 2 while the error is still on its
        // way through the worker.
        if (++polls == 2) ThrowStreamError(IDS_COMMAND_NOT_ACCEPTED);
        return true;
    }
    std::atomic<int> polls{0};
};

// Collects message boxes in place of showing them. The hook holds a pointer to this object, so the
// destructor removes it before the list goes.
struct Boxes
{
    Boxes()
    {
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> g(mutex);
            shown.push_back(r);
            // Answering at once keeps a box from waiting for a user.
            return IDOK;
        });
    }
    ~Boxes() { AfxSetMessageBoxHook(nullptr); }
    std::vector<MessageBoxRequest> Shown()
    {
        std::lock_guard<std::mutex> g(mutex);
        return shown;
    }
    std::mutex mutex;
    std::vector<MessageBoxRequest> shown;
};

}  // namespace

TEST(UiHostShell, AWorkersStreamErrorIsShownOnTheUiThread)
{
    ASSERT_TRUE(RegisterPraxiumResources());
    AfxPumpPendingMessages();       // this thread is the interface thread
    AfxInstallExceptionReporter();  // the application's reporter: framework reports become boxes
    Boxes boxes;
    CUiHostShell shell;
    // The default is picked up when a card is constructed. It is set around that one construction
    // and then cleared, so no later card gets a pointer to this local shell.
    CInterfaceVI::SetDefaultShell(&shell);
    auto card = std::make_unique<FailingCard>();
    CInterfaceVI::SetDefaultShell(nullptr);
    EXPECT_EQ(card->GetShell(), &shell);
    card->AttachStream(std::make_shared<ScriptedStream>());

    card->BeginPolling();
    // Reaching two polls is not enough, as the exception may still be unwinding; the loop must
    // have ended before the connection is checked.
    ASSERT_TRUE(WaitFor([&] { return card->polls.load() >= 2 && !card->IsLoopRunning(); }));
    EXPECT_FALSE(card->IsConnected());
    EXPECT_TRUE(boxes.Shown().empty());  // nothing on the worker
    // Capturing starts before the first pump, because the beep is written to stderr while the
    // posted report is handled.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(WaitFor([&] {
        // This thread is the one that has to show the box, so it pumps inside the wait; waiting
        // alone would run into the time-out.
        AfxPumpPendingMessages();
        return !boxes.Shown().empty();
    }));
    const std::string bell = testing::internal::GetCapturedStderr();
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].onUiThread);
    EXPECT_EQ(shown[0].text, CString(u"The interface did not accept the command sended."));
    EXPECT_NE(bell.find('\a'), std::string::npos);  // the beep came with it
}

TEST(UiHostShell, ProgressCodesGoToTheNotificationWindowOnceThereIsOne)
{
    AfxPumpPendingMessages();
    CUiHostShell shell;
    shell.PostCommNotify(7, 1);  // no window: dropped
    CWnd target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, u"notify", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    shell.SetNotifyWindow(target.m_hWnd);
    std::thread worker([&] { shell.PostCommNotify(3, 42); });
    // After the join the message is already posted, and posting from a second thread is how a
    // worker would do it.
    worker.join();
    MSG m{};
    ASSERT_TRUE(WaitFor([&] { return ::PeekMessage(&m, target.m_hWnd, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE) != FALSE; }));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.lParam, 42);
    // Nothing is left over: code 3 arrived once, and code 7 was not kept for the later window.
    EXPECT_FALSE(::PeekMessage(&m, target.m_hWnd, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE));
    target.DestroyWindow();
}
