#pragma once
// Fake instruments and a fake shell for the host tests.
#include "hardware/interfacevi.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Waits until pred holds, at most timeoutMs; returns pred's last answer.
template <class P>
bool WaitFor(P pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FakeSink : public CVIEventSink
{
public:
    explicit FakeSink(CString title = u"Instrument") : m_title(std::move(title)) {}

    // As the window does when its layout has been loaded.
    void Activate()
    {
        SetWindow(this);
        SetState(Active);
    }
    CString GetTitle() override { return m_title; }
    void Show(bool show) override { m_visible = show; }
    void ToggleVisible() override { m_visible = !m_visible; }
    bool IsVisible() override { return m_visible; }
    bool OnEvent(int code, CStreamIO* stream) override
    {
        if (code == kCloseEvent) {
            ++closeEvents;
        } else {
            ++steps;
            std::lock_guard<std::mutex> g(m_mutex);
            stepTicks.push_back(win32::GetTickCount64());
        }
        if (onEvent) onEvent(code);
        return changed;
    }
    void SerializeWindow(CArchive&) override {}

    std::vector<UINT> Messages()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return messages;
    }
    std::vector<ULONGLONG> StepTicks()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return stepTicks;
    }

    std::atomic<int> steps{0};
    std::atomic<int> closeEvents{0};
    std::atomic<bool> changed{true};
    std::function<void(int)> onEvent;

protected:
    LRESULT DeliverMessage(UINT message, WPARAM, LPARAM, bool) override
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            messages.push_back(message);
        }
        // the window answers its close message by detaching, as on the user-interface thread
        if (message == kCloseMessage) Detach();
        return 1;
    }

private:
    CString m_title;
    std::atomic<bool> m_visible{true};
    std::mutex m_mutex;
    std::vector<UINT> messages;
    std::vector<ULONGLONG> stepTicks;
};

// Queues work for the "user-interface thread", which is the test's own thread.
class FakeShell : public IHostShell
{
public:
    void PostToUi(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    void PostCommNotify(WPARAM code, LPARAM param) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        notifications.emplace_back(code, param);
    }
    // Runs what was queued; returns how many.
    int Pump()
    {
        std::deque<std::function<void()>> q;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            q.swap(m_queue);
        }
        for (auto& fn : q) fn();
        return static_cast<int>(q.size());
    }
    size_t Pending()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_queue.size();
    }

    std::vector<std::pair<WPARAM, LPARAM>> notifications;

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};

// Records what the framework's reporter is asked to show, and on which thread.
struct ReportRecorder
{
    ReportRecorder()
    {
        CException::SetReporter([this](const CString& text, UINT) {
            std::lock_guard<std::mutex> g(mutex);
            texts.push_back(text);
            threads.push_back(std::this_thread::get_id());
            return 1;
        });
    }
    ~ReportRecorder() { CException::SetReporter(nullptr); }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::vector<CString> texts;
    std::vector<std::thread::id> threads;
};
