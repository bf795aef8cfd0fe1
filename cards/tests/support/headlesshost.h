#pragma once
// The main frame's side of a card set-up without a frame: views are offscreen windows under a
// hidden pane container, the page table is kept for checks, and the card's WM_COMMNOTIFY codes
// are recorded; like the frame, code 5 (recording ended) releases the card's polling reference.
// Work a worker posts for the user-interface thread runs when the test pumps.
#include "cards/interface/setuphost.h"
#include "hardware/verface.h"
#include "platform/mfc/ui/wnd.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cardtest {

class HeadlessHost;

// The shell the host gives its card: posted work and codes wait for the test's pump.
class HeadlessShell : public IHostShell
{
public:
    explicit HeadlessShell(HeadlessHost& host) : m_host(host) {}
    void PostToUi(std::function<void()> fn) override;
    void PostCommNotify(WPARAM code, LPARAM param) override;
    // Runs the queued work on this thread; returns how many ran.
    int Pump();
    std::vector<WPARAM> Codes();
    // The threads the posted work was queued from.
    std::vector<std::thread::id> PostedFrom();

private:
    HeadlessHost& m_host;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    std::vector<WPARAM> m_codes;
    std::vector<std::thread::id> m_from;
};

class HeadlessHost : public cards::ICardSetupHost
{
public:
    struct View {
        std::string kind;  // "pane:<class>", "scope" or "spectrum"
        int slot = -1;
        CVerDevice* device = nullptr;
        CWnd* window = nullptr;
    };
    struct Page {
        cards::CardPage row;
        std::vector<cards::ToolbarButton> toolbar;  // without the end marker
    };

    HeadlessHost();
    ~HeadlessHost() override;

    int AllocViewSlots(int n) override;
    std::vector<cards::ViewSlot>& ViewSlots() override { return m_slots; }
    CWnd* CreatePaneView(const char* runtimeClassName, bool mirror) override;
    CWnd* CreateScopeView(int slot, CVerDevice* scope) override;
    CWnd* CreateSpectrumView(int slot, CVerDevice* spectrum) override;
    void SetCardToolbars(const cards::CardPage* table) override;
    void SetCurrentCard(CardPtr card) override;
    CVerface* GetCurrentCard() const override { return m_card; }
    IHostShell* NotifyShell() override { return &m_shell; }
    int GetCurrentCardId() const override { return m_currentId; }
    void SetCurrentCardId(int id) override { m_currentId = id; }

    // Stops the card's polling and destroys it, as the frame does before the next set-up.
    void DestroyCard();

    HeadlessShell& Shell() { return m_shell; }
    const std::vector<View>& Views() const { return m_views; }
    const std::vector<Page>& Pages() const { return m_pages; }
    int ToolbarInstalls() const { return m_toolbarInstalls; }
    CWnd* PaneContainer() { return &m_panes; }

private:
    CWnd* NewOffscreenView(CWnd* view);

    HeadlessShell m_shell{*this};
    CWnd m_panes;
    std::vector<std::unique_ptr<CWnd>> m_owned;
    std::vector<cards::ViewSlot> m_slots;
    std::vector<View> m_views;
    std::vector<Page> m_pages;
    int m_toolbarInstalls = 0;
    CardPtr m_owner;
    CVerface* m_card = nullptr;
    int m_currentId = 0;
};

}  // namespace cardtest
