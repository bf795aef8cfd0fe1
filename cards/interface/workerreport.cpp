#include "cards/interface/workerreport.h"

#include "hardware/interfacevi.h"
#include "hardware/streamio.h"

#include <cstdio>
#include <functional>

namespace cards {

namespace {

constexpr UINT kNotAccepted = 20014;

bool Show(CInterfaceVI& card, std::function<void()> report)
{
    if (!card.IsWorkerThread()) {
        report();
    } else if (IHostShell* shell = card.GetShell()) {
        shell->PostToUi(std::move(report));
    } else {
        // no user-interface thread to show it on; the worker must still not wait
        std::fprintf(stderr, "praxium: a measurement step failed without a shell to report it\n");
    }
    return false;
}

}  // namespace

bool FailFromWorker(CInterfaceVI& card, UINT messageId)
{
    const CStreamException e(messageId ? messageId : kNotAccepted);
    return Show(card, [e] { e.ReportError(); });
}

bool FailFromWorker(CInterfaceVI& card, const CException& e)
{
    if (const auto* se = dynamic_cast<const CStreamException*>(&e)) {
        const CStreamException copy(*se);
        return Show(card, [copy] { copy.ReportError(); });
    }
    // the worker's object is gone when the post runs: its text travels
    CString text;
    e.GetErrorMessage(text);
    return Show(card, [text] { CSimpleException(text).ReportError(); });
}

}  // namespace cards
