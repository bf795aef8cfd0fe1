#pragma once
// The real start-up of the program in the test process: a copy of the sample installation in a
// temporary folder, a registry of its own naming its configuration, and the user's answers given
// in advance (login name and password, message boxes, the course category). Used by the shell's
// tests and benchmarks.
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "shell/frame/mainframe.h"
#include "shell/frame/theapp.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

class ShellRun
{
public:
    ShellRun();
    ~ShellRun();
    ShellRun(const ShellRun&) = delete;
    ShellRun& operator=(const ShellRun&) = delete;

    // The copy's configuration file; edit it before Start.
    std::filesystem::path ConfigPath() const { return m_root / "Praxium.config"; }
    const std::filesystem::path& Root() const { return m_root; }
    // Replaces the text in the configuration file (first occurrence).
    void EditConfig(const std::string& from, const std::string& to);

    // Runs the application's start-up with the arguments after the program name; its result.
    bool Start(const std::vector<std::u16string>& args = {u"-lang", u"1033"});
    // Closes the main window as Exit does and ends the application.
    void Stop();
    bool Running() const { return m_app != nullptr; }

    CTheApp& App() { return *m_app; }
    CMainFrame* Frame() { return m_app ? m_app->GetMainFrame() : nullptr; }
    CCourseView* View();
    CViewContent* Tree();

    // Pumps until the course view has entered one more page than before; false after the time.
    bool WaitForNextPage(int before, DWORD ms = 20000);
    int EnteredCount();
    // Script on the page now shown; its result as text.
    std::string Eval(const std::string& script);
    // The item of the tree with that text, searched depth-first.
    HTREEITEM Item(const std::string& text);
    // Selects it and waits for its page.
    bool ShowItem(const std::string& text);

    // What the user answers, in order; a login list that runs out cancels, boxes answer IDOK.
    std::deque<std::pair<std::u16string, std::u16string>> logins;
    std::deque<int> answers;
    int category = 0;  // the index the category dialog answers; -1 cancels
    // What was shown.
    std::vector<std::string> messages;
    std::vector<std::vector<std::string>> categoryLists;
    int loginPrompts = 0;

private:
    void InstallHooks();
    TempRegistry m_registry;
    std::filesystem::path m_root;
    std::unique_ptr<CTheApp> m_app;
};

}  // namespace shelltest
