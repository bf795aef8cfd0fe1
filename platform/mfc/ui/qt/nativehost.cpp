// Toolkit widgets hosted inside our windows, and the start-up hooks that run before the
// toolkit's application object exists.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/nativehost.h"
#include "platform/mfc/ui/qt/core.h"

#include <QCoreApplication>

#include <vector>

namespace mfcui {

// Keeps the functions that must run before the toolkit's application object exists, and places
// toolkit widgets inside our windows. Hooks are added to one list, built on first use, then run in
// the order added. The widget functions look the window up by handle and do nothing, or return
// null, when there is none.
static std::vector<void (*)()>& Hooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}

void RunToolkitStartupHooks()
{
    for (auto* h : Hooks()) h();
    // Emptying the list keeps a second call from running the same hooks again.
    Hooks().clear();
}

}  // namespace mfcui

using namespace mfcui;

void AfxAddToolkitStartupHook(void (*hook)())
{
    // A null hook is dropped, and so is one that comes after the application object was made,
    // because its moment has passed.
    if (hook && !QCoreApplication::instance()) Hooks().push_back(hook);
}

bool AfxToolkitStarted() { return QCoreApplication::instance() != nullptr; }

void* AfxGetHostWidget(HWND hwnd)
{
    Window* w = W(hwnd);
    return w ? static_cast<QWidget*>(w->host) : nullptr;
}

void AfxFitHostedWidget(HWND hwnd, void* widget)
{
    Window* w = W(hwnd);
    if (!w || !widget) return;
    static_cast<QWidget*>(widget)->setGeometry(QRect(ClientOrigin(w), ClientSize(w)));
}

void AfxHostChildWidget(HWND hwnd, void* widget)
{
    Window* w = W(hwnd);
    if (!w || !w->host || !widget) return;
    auto* q = static_cast<QWidget*>(widget);
    // The toolkit hides a widget when its parent changes, so show() has to come last; fitting it
    // first makes it appear in its final place.
    q->setParent(w->host);
    AfxFitHostedWidget(hwnd, widget);
    q->show();
}

BOOL AfxRedeliverNativeInput(HWND hwnd, UINT msg)
{
    Window* w = W(hwnd);
    return w && RedeliverNativeInput(w, msg);
}
