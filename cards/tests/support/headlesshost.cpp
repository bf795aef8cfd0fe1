/*
 * Stands in for the program's frame, keeping cards, views and posted work in plain containers that
 * tests can inspect. Work posted from any thread waits in the shell's queue until a test calls
 * Pump, which runs it on the calling thread. The host owns the current card and the views it
 * creates, which are children of one popup window; that window must outlive them. The destructor
 * therefore removes the card first, then the views, then the popup.
 */
#include "cards/tests/support/headlesshost.h"

#include "platform/mfc/object.h"
#include "platform/mfc/ui/frame.h"

namespace cardtest {

void HeadlessShell::PostToUi(std::function<void()> fn)
{
    std::lock_guard g(m_mutex);
    m_queue.push_back(std::move(fn));
    m_from.push_back(std::this_thread::get_id());
}

void HeadlessShell::PostCommNotify(WPARAM code, LPARAM)
{
    {
        // The lock ends with this block because PostToUi below takes the same mutex.
        std::lock_guard g(m_mutex);
        m_codes.push_back(code);
    }
    // the frame's answer to a finished recording: the recording's polling reference goes
    if (code == 5)
        PostToUi([this] {
            // The card is looked up when the work runs, not when it is posted, since it may have
            // been replaced or destroyed in between.
            if (CVerface* card = m_host.GetCurrentCard()) card->EndPolling();
        });
}

int HeadlessShell::Pump()
{
    std::deque<std::function<void()>> q;
    {
        std::lock_guard g(m_mutex);
        // Swapping the queue out lets the functions run without the lock, so they may post again;
        // such work waits for the next Pump and isn't in the returned count.
        q.swap(m_queue);
    }
    for (auto& fn : q) fn();
    return static_cast<int>(q.size());
}

std::vector<WPARAM> HeadlessShell::Codes()
{
    std::lock_guard g(m_mutex);
    return m_codes;
}

std::vector<std::thread::id> HeadlessShell::PostedFrom()
{
    std::lock_guard g(m_mutex);
    return m_from;
}

HeadlessHost::HeadlessHost()
{
    m_panes.CreateEx(0, nullptr, u"panes", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
}

HeadlessHost::~HeadlessHost()
{
    DestroyCard();
    for (auto& w : m_owned) {
        // a view deletes itself when its window goes, as the frame's views do
        const bool selfDeleting = dynamic_cast<CView*>(w.get()) && w->GetSafeHwnd();
        // selfDeleting is worked out before this call, because afterwards the view may be deleted.
        // Releasing the pointer then prevents a second delete.
        if (w->GetSafeHwnd()) w->DestroyWindow();
        if (selfDeleting) (void)w.release();
    }
    m_owned.clear();
    if (m_panes.GetSafeHwnd()) m_panes.DestroyWindow();
}

int HeadlessHost::AllocViewSlots(int n)
{
    const int first = static_cast<int>(m_slots.size());
    // New slots go at the end, so earlier numbers stay valid: with 2 slots present, asking for 3
    // returns 2 and leaves 5.
    m_slots.resize(m_slots.size() + static_cast<size_t>(n));
    return first;
}

CWnd* HeadlessHost::NewOffscreenView(CWnd* view)
{
    if (!view->CreateEx(0, nullptr, u"", WS_CHILD | WS_BORDER, 0, 0, 320, 240, m_panes.GetSafeHwnd(), nullptr)) return nullptr;
    return view;
}

CWnd* HeadlessHost::CreatePaneView(const char* runtimeClassName, bool)
{
    CObject* made = CRuntimeClass::CreateObject(runtimeClassName);
    auto* view = dynamic_cast<CWnd*>(made);
    if (!view) {
        delete made;
        return nullptr;
    }
    m_owned.emplace_back(view);
    if (!NewOffscreenView(view)) return nullptr;
    m_views.push_back({std::string("pane:") + runtimeClassName, -1, nullptr, view});
    return view;
}

CWnd* HeadlessHost::CreateScopeView(int slot, CVerDevice* scope)
{
    auto& view = m_owned.emplace_back(std::make_unique<CWnd>());
    if (!NewOffscreenView(view.get())) return nullptr;
    if (slot >= 0 && slot < static_cast<int>(m_slots.size())) m_slots[static_cast<size_t>(slot)].view = view.get();
    m_views.push_back({"scope", slot, scope, view.get()});
    return view.get();
}

CWnd* HeadlessHost::CreateSpectrumView(int slot, CVerDevice* spectrum)
{
    auto& view = m_owned.emplace_back(std::make_unique<CWnd>());
    if (!NewOffscreenView(view.get())) return nullptr;
    if (slot >= 0 && slot < static_cast<int>(m_slots.size())) m_slots[static_cast<size_t>(slot)].view = view.get();
    m_views.push_back({"spectrum", slot, spectrum, view.get()});
    return view.get();
}

void HeadlessHost::SetCardToolbars(const cards::CardPage* table)
{
    ++m_toolbarInstalls;
    m_pages.clear();
    // A row with command 0 ends the table, and a null table just leaves the pages empty.
    for (const cards::CardPage* row = table; row && row->command != 0; ++row) {
        Page page{*row, {}};
        for (const cards::ToolbarButton* b = row->toolbar; b && b->command != 0; ++b) page.toolbar.push_back(*b);
        m_pages.push_back(std::move(page));
    }
}

void HeadlessHost::SetCurrentCard(CardPtr card)
{
    DestroyCard();
    // m_card is a plain pointer to the object m_owner keeps alive, so it is taken before the move
    // empties card.
    m_card = dynamic_cast<CVerface*>(card.get());
    m_owner = std::move(card);
}

void HeadlessHost::DestroyCard()
{
    if (m_card) m_card->CloseAllInstruments();
    m_owner.reset();
    m_card = nullptr;
}

}  // namespace cardtest
