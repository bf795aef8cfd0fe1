// A worker's report while it holds the communication lock: posted to the user-interface thread,
// the step gives up at once, and a user-interface command that takes the lock meanwhile goes on.
#include "cards/interface/workerreport.h"
#include "cards/tests/support/headlesshost.h"
#include "hardware/tests/fakes.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class FailingCard : public CVerface
{
public:
    ~FailingCard() override { StopWorker(); }
    bool OnPoll() override
    {
        if (failed.load()) return false;
        CSingleLock lock(&GetCommLock(), true);
        result = cards::FailFromWorker(*this, 20014);
        // the step got here without the user-interface thread: nothing waited for it
        failed = true;
        return false;
    }
    std::atomic<bool> failed{false};
    std::atomic<bool> result{true};
};

TEST(WorkerReport, IsShownOnTheInterfaceThreadWhileTheWorkerGoesOn)
{
    cardtest::HeadlessHost host;  // first: the window layer's start sets its own reporter
    ReportRecorder reports;
    auto* card = new FailingCard;
    card->AttachStream(std::make_shared<CStreamNUL>());
    host.SetCurrentCard(CardPtr(card));
    card->SetShell(host.NotifyShell());

    card->BeginPolling();
    ASSERT_TRUE(WaitFor([&] { return card->failed.load(); }, 3000));
    EXPECT_FALSE(card->result.load());
    EXPECT_EQ(reports.Count(), 0u);  // nothing shown from the worker
    {
        // a command of the user-interface thread takes the lock while the report waits
        CSingleLock lock(&card->GetCommLock(), true);
    }
    EXPECT_GE(host.Shell().Pump(), 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.threads[0], std::this_thread::get_id());
    ASSERT_FALSE(host.Shell().PostedFrom().empty());
    EXPECT_NE(host.Shell().PostedFrom()[0], std::this_thread::get_id());
    card->EndPolling();
}

TEST(WorkerReport, OnTheInterfaceThreadItIsShownAtOnce)
{
    ReportRecorder reports;
    CVerface card;
    IHostShell* none = nullptr;
    card.SetShell(none);
    EXPECT_FALSE(cards::FailFromWorker(card, CSimpleException(u"step failed")));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.texts[0], CString(u"step failed"));
}

}  // namespace
