/*
 * Runs the whole program inside the test process and plays its user. The constructor prepares a
 * private copy of the sample installation and a registry file that points to it; Start then builds
 * the application with hooks that record what is shown and answer from the public members. Tests
 * drive the frame through the tree and page helpers, which pump messages until the view's entered
 * count grows. Stop ends a run but keeps folder and registry, so a second Start finds what the
 * first one saved.
 */
#include "shell/frame/tests/shellrun.h"

#include "cards/registration.h"
#include "platform/mshtml/htmlview.h"
#include "platform/mshtml/tests/web_fixture.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/framework_app.h"
#include "shell/courseview/contentview.h"
#include "shell/courseview/courseview.h"
#include "shell/userdatabase.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace shelltest {

namespace {
std::string U8(const CString& s) { return s.ToUtf8(); }
}  // namespace

ShellRun::ShellRun()
{
    RegisterPraxiumResources();
    cards::RegisterAllCards();
    std::string tmpl = (fs::temp_directory_path() / "praxium-shell-XXXXXX").string();
    // mkdtemp writes the final name into tmpl itself, so it needs a writable buffer, and creates
    // the folder that the copy below fills.
    m_root = ::mkdtemp(tmpl.data());
    fs::copy(fs::path(PRAXIUM_BUILD_DIR) / "praxium-sample", m_root, fs::copy_options::recursive);
    std::ofstream machine(m_registry.Dir() + "/machine.reg");
    machine << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VARONEX\\Pr@xium\\Settings]\n"
            << "\"ConfigFile\"=\"" << ConfigPath().string() << "\"\n";
    machine.close();
}

ShellRun::~ShellRun()
{
    // The hooks capture this: they stay until Stop has closed the window, so boxes raised while
    // closing are still answered, and go before the object does.
    Stop();
    CTheApp::SetCategoryHook(nullptr);
    SetPromptLoginHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void ShellRun::EditConfig(const std::string& from, const std::string& to)
{
    std::ifstream in(ConfigPath());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    // Opening for writing truncates the file, so its text had to be read in full first; without a
    // match it is written back unchanged.
    std::ofstream(ConfigPath()) << text;
}

void ShellRun::InstallHooks()
{
    AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
        messages.push_back(U8(r.text));
        // The low four bits hold the button set: MB_YESNO with a question icon is 0x24, and 0x24 &
        // 0xF is 4, so an empty queue answers IDYES. Any other set gets IDOK.
        if (answers.empty()) return static_cast<int>((r.type & 0xF) == MB_YESNO ? IDYES : IDOK);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    SetPromptLoginHook([this](CString& name, CString& password) {
        ++loginPrompts;
        if (logins.empty()) return false;
        name = logins.front().first.c_str();
        password = logins.front().second.c_str();
        logins.pop_front();
        return true;
    });
    CTheApp::SetCategoryHook([this](const CStringArray& list, int preselected) {
        std::vector<std::string> names;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) names.push_back(U8(list[i]));
        categoryLists.push_back(names);
        (void)preselected;
        // Unlike the queues, the index is not used up; it stays until the test changes it.
        return category;
    });
}

bool ShellRun::Start(const std::vector<std::u16string>& args)
{
    Stop();
    std::vector<CString> line{u"praxium"};
    for (const auto& a : args) line.emplace_back(a.c_str());
    AfxSetCommandLineArgs(line);
    m_app = std::make_unique<CTheApp>();
    InstallHooks();
    // every start runs in this one process: the earlier run must not count as a running instance
    m_app->SetRegistryKey(IDS_COMPANY_KEY);
    m_app->WriteProfileInt(u"Settings", u"SingleInstance", 0);
    if (!m_app->InitApplication() || !m_app->InitInstance()) {
        if (CWnd* main = m_app->m_pMainWnd; main && main->GetSafeHwnd()) main->DestroyWindow();
        m_app->m_pMainWnd = nullptr;
        m_app->ExitInstance();
        m_app.reset();
        AfxPumpPendingMessages();
        MSG m;
        // A WM_QUIT left in the thread's queue could end the message loop of the next start, so it
        // is taken out here.
        while (::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        return false;
    }
    AfxPumpPendingMessages();
    return true;
}

void ShellRun::Stop()
{
    if (!m_app) return;
    if (CMainFrame* frame = Frame(); frame && frame->GetSafeHwnd()) {
        // WM_CLOSE may delete the frame, so only this copied handle may be used to ask whether the
        // window is still there.
        const HWND window = frame->m_hWnd;
        frame->SendMessage(WM_CLOSE);
        // an exam that still runs refuses; the test wants the window gone all the same (a
        // closed frame has deleted itself)
        if (::IsWindow(window)) frame->DestroyWindow();
    }
    m_app->m_pMainWnd = nullptr;
    AfxPumpPendingMessages();
    m_app->ExitInstance();
    m_app.reset();
    MSG m;
    while (::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    AfxSetCommandLineArgs({});
}

CCourseView* ShellRun::View() { return Frame() ? dynamic_cast<CCourseView*>(Frame()->GetCourseView()) : nullptr; }
CViewContent* ShellRun::Tree() { return Frame() ? Frame()->GetContentView() : nullptr; }

int ShellRun::EnteredCount() { return View() ? View()->GetEnteredCount() : 0; }

bool ShellRun::WaitForNextPage(int before, DWORD ms)
{
    // The caller has to read before ahead of the action that loads the page; read later, it may
    // already include that page and the wait times out.
    return AfxPumpUntil([&] { return EnteredCount() > before; }, ms);
}

std::string ShellRun::Eval(const std::string& script)
{
    return View() ? webtest::Eval(View(), QString::fromStdString(script)) : std::string();
}

HTREEITEM ShellRun::Item(const std::string& text)
{
    CViewContent* tree = Tree();
    if (!tree) return nullptr;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) stack.push_back(i);
    while (!stack.empty()) {
        HTREEITEM i = stack.front();
        stack.erase(stack.begin());
        if (U8(tree->GetItemText(i)) == text) return i;
        std::vector<HTREEITEM> children;
        for (HTREEITEM c = tree->GetChildItem(i); c; c = tree->GetNextSiblingItem(c)) children.push_back(c);
        // Children go in front in their own order, so A with A1 and A2, followed by B, is visited
        // A, A1, A2, B; of equal texts the first in that order wins.
        stack.insert(stack.begin(), children.begin(), children.end());
    }
    return nullptr;
}

bool ShellRun::ShowItem(const std::string& text)
{
    HTREEITEM item = Item(text);
    if (!item) return false;
    CTreeItemURL* url = Tree()->GetUrlItem(item);
    if (!url) return false;
    CString name = url->m_strPath;
    name.Replace(u'\\', u'/');
    // Only the file name is looked for in the address: text\page.html becomes page.html. Without a
    // slash ReverseFind gives -1 and Mid(0) keeps the whole name.
    name = name.Mid(name.ReverseFind(u'/') + 1);
    const int before = EnteredCount();
    if (!Tree()->SelectItem(item)) return false;
    // the page asked for, entered (a page still loading from before may finish first)
    return AfxPumpUntil([&] { return EnteredCount() > before && View()->GetLocationURL().Find(name) >= 0 && View()->IsPageCompleted(); },
                        20000) &&
           AfxPumpUntil([&] { return View()->GetEnteredCount() > before; }, 20000);
}

}  // namespace shelltest
