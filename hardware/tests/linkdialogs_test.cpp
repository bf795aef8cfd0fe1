// The link's dialogs from the program's templates, and the prompter that runs them.
#include "hardware/linkdialogs.h"

#include "hardware/devicekey.h"
#include "hardware/streamusb.h"
#include "hardware/verface.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/controls.h"
#include "platform/mfc/ui/dc.h"
#include "platform/mfc/ui/dlgtemplate.h"
#include "platform/mfc/ui/msgbox.h"
#include "platform/registry/tests/temp_registry.h"
#include "platform/resources/chain.h"
#include "resources/praxium.h"
#include "resources/praxium/ids/hardware.h"
#include "tests/peer/device_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Plays the user in the link's dialogs. Run installs a modal hook, DoModal hands it the dialog's
// window, and the script checks the controls and clicks; the button that ends the dialog decides
// what DoModal returns. A choice object carries the offers in and, for the server login, the
// accepted address and port out. Message boxes are caught by a second hook. The last tests enter
// through CVerface::Connect instead, with the prompter set by SetLinkPrompts. Hooks, prompter and
// USB transport are installed through free functions and point at test objects, so they have to be
// taken out again.
const CString kDescription = u"VARONEX Verdanta Interface";

class LinkDialogs : public ::testing::Test
{
protected:
    // The requests in the order they came. The hook set in SetUp writes here through this, so
    // TearDown must remove it before the fixture goes.
    std::vector<MessageBoxRequest> boxes;
    CLinkDialogs prompts;

    void SetUp() override
    {
        // A fatal failure here skips the test body, which could not load its templates; TearDown
        // still runs.
        ASSERT_TRUE(RegisterPraxiumResources());
        AfxInstallStringLoader();  // a fake text loader of another test may be gone by now
        AfxPumpPendingMessages();
        AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            // Answers at once, so a script that provokes a message box continues without anyone to
            // press OK.
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Also removes the hook that ConnectAsksThroughTheRealDialogs installs without going
        // through Run.
        AfxSetModalHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
    }

    // Runs a dialog modally; the script acts on it once it is up.
    template <class Dlg>
    int Run(Dlg& dlg, std::function<void(HWND)> script)
    {
        // Must be in place before DoModal, which returns only when the dialog has ended. A script
        // therefore has to finish with something that closes the dialog, or the test hangs.
        AfxSetModalHook(std::move(script));
        const int r = static_cast<int>(dlg.DoModal());
        AfxSetModalHook(nullptr);
        return r;
    }
};

// Sends the dialog the command a pressed button would send. SendMessage returns after the handler
// has run, so the caller can check the effect on its next line. It goes past the button itself, so
// it reaches the handler even when the button is disabled.
void Click(HWND dlg, int id)
{
    ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}
CString TextOf(HWND dlg, int id) { return GetWindowTextString(::GetDlgItem(dlg, id)); }
// GetWindowRect answers in screen coordinates; both corners are converted so the result can be
// compared with the dialog's client rectangle.
CRect ClientRectOf(HWND dlg, int id)
{
    CRect r;
    ::GetWindowRect(::GetDlgItem(dlg, id), &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(dlg, &tl);
    ::ScreenToClient(dlg, &br);
    return CRect(tl.x, tl.y, br.x, br.y);
}

TEST_F(LinkDialogs, UsbFailureWithExitShowsTheUnitAboveItsButtons)
{
    CUsbInitFailedChoice choice(true, true, kDescription);
    CUsbInitFailedDlg dlg(choice);
    const int r = Run(dlg, [&](HWND h) {
        EXPECT_EQ(GetWindowTextString(h), CString(u"Interface"));
        EXPECT_EQ(TextOf(h, IDC_LINK_MESSAGE),
                  CString(u"No interface \"VARONEX Verdanta Interface\" can be found on the selected communication line.\n\n"
                          u"Check the device and its connection."));
        EXPECT_EQ(TextOf(h, IDC_LINK_REPEAT), CString(u"Repeat Initialising"));
        EXPECT_EQ(TextOf(h, IDC_LINK_SIMULATE), CString(u"Run Program in Simulation Mode"));
        EXPECT_EQ(TextOf(h, IDCANCEL), CString(u"Exit Program"));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDC_LINK_SIMULATE)));
        EXPECT_TRUE(::GetWindowLongPtr(h, GWL_STYLE) & WS_SYSMENU);

        // the picture takes the top: every control is below it, and the dialog grew to keep them
        EXPECT_EQ(dlg.GetPictureSize(), CSize(62, 30));
        CRect client;
        ::GetClientRect(h, &client);
        for (int id : {IDC_LINK_MESSAGE, IDC_LINK_REPEAT, IDC_LINK_SIMULATE, IDCANCEL}) {
            const CRect c = ClientRectOf(h, id);
            // 30 is the height of the picture checked above.
            EXPECT_GE(c.top, 30) << id;
            EXPECT_LE(c.bottom, client.bottom) << id;
        }
        // drawn at the top right: the case's dark outline two pixels in
        ::UpdateWindow(h);
        // The UpdateWindow before this carries out a pending paint at once; otherwise GetPixel
        // could read an area not drawn yet.
        CClientDC dc(CWnd::FromHandle(h));
        // The picture is 62 wide and ends at the right edge, so x lies 10 pixels inside it: in a
        // client area 300 wide, 300 - 62 + 10 = 248. Row 4 hits the outline, row 1 the light
        // background above it.
        EXPECT_EQ(dc.GetPixel(client.right - 62 + 10, 4), RGB(0x20, 0x20, 0x20));
        EXPECT_EQ(dc.GetPixel(client.right - 62 + 10, 1), RGB(0xF0, 0xF0, 0xF0));

        Click(h, IDCANCEL);  // exit is offered
    });
    // The dialog turns IDCANCEL into a result of its own.
    EXPECT_EQ(r, IDEXITPROGRAM);

    CUsbInitFailedDlg again(choice);
    EXPECT_EQ(Run(again, [](HWND h) { Click(h, IDC_LINK_SIMULATE); }), IDSIMULATE);
}

TEST_F(LinkDialogs, UsbFailureWithoutExitIgnoresCancelAndTheMissingOffer)
{
    CUsbInitFailedChoice choice(false, false, kDescription);
    CUsbInitFailedDlg dlg(choice);
    const int r = Run(dlg, [](HWND h) {
        EXPECT_FALSE(::GetDlgItem(h, IDCANCEL));
        EXPECT_FALSE(::GetWindowLongPtr(h, GWL_STYLE) & WS_SYSMENU);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_LINK_SIMULATE)));
        // Three ways out that must all fail: the command of the disabled button, a cancel without
        // a button, and closing the window.
        Click(h, IDC_LINK_SIMULATE);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ::SendMessage(h, WM_CLOSE, 0, 0);
        // Lets anything the attempts may have posted take effect before the window is checked.
        AfxPumpPendingMessages();
        EXPECT_TRUE(::IsWindow(h));
        Click(h, IDC_LINK_REPEAT);
    });
    EXPECT_EQ(r, IDREPEAT);
}

TEST_F(LinkDialogs, ServerLoginTakesAnAddressAndAPortFrom1To65535)
{
    // The first flag offers the simulation, the second the exit: false, true gives a disabled
    // simulation button and an enabled cancel.
    CSocketLoginChoice choice(false, true, u"", 8080);
    CSocketLoginDlg dlg(choice, prompts);
    const int r = Run(dlg, [&](HWND h) {
        EXPECT_EQ(GetWindowTextString(h), CString(u"Server Login"));
        EXPECT_EQ(TextOf(h, IDC_SERVER_ADDRESS), CString());
        EXPECT_EQ(TextOf(h, IDC_SERVER_PORT), CString(u"8080"));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_LINK_SIMULATE)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDCANCEL)));

        // The port 8080 is valid, so only the empty address can be refused.
        Click(h, IDC_LINK_REPEAT);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(u"Please enter the server address (Name or IP)!"));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, IDC_SERVER_ADDRESS));

        ::SetDlgItemText(h, IDC_SERVER_ADDRESS, u" lab-server ");
        // Above the range, below it, not a number, and empty. The address is filled in by now, so
        // each click gets as far as the port.
        for (const char16_t* bad : {u"70000", u"0", u"80a", u""}) {
            ::SetDlgItemText(h, IDC_SERVER_PORT, bad);
            Click(h, IDC_LINK_REPEAT);
            EXPECT_EQ(boxes.back().text, CString(u"Please enter an integer between 1 and 65535.")) << CString(bad).ToUtf8();
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, IDC_SERVER_PORT));
        }
        EXPECT_TRUE(::IsWindow(h));
        EXPECT_EQ(choice.GetAddress(), CString());  // nothing taken over yet
        ::SetDlgItemText(h, IDC_SERVER_PORT, u"9000");
        Click(h, IDC_LINK_REPEAT);
    });
    EXPECT_EQ(r, IDREPEAT);
    // The blanks typed around the name are gone.
    EXPECT_EQ(choice.GetAddress(), CString(u"lab-server"));
    EXPECT_EQ(choice.GetPort(), 9000);

    CSocketLoginChoice noExit(true, false, u"lab", 9000);
    CSocketLoginDlg second(noExit, prompts);
    EXPECT_EQ(Run(second, [](HWND h) {
                  // Unlike the USB dialog without exit, this one keeps its cancel button and
                  // disables it.
                  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDCANCEL)));
                  ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                  EXPECT_TRUE(::IsWindow(h));
                  Click(h, IDC_LINK_SIMULATE);
              }),
              IDSIMULATE);
}

TEST_F(LinkDialogs, GermanTemplatesHaveTheSameControls)
{
    HMODULE de = LoadResourceModule(CString::FromUtf8(PRAXIUM_BIN_DIR "/1031/praxium.res"));
    ASSERT_TRUE(de);
    auto parse = [](HMODULE module, UINT id) {
        HRSRC r = FindResource(module, MAKEINTRESOURCE(id), RT_DIALOG);
        auto bytes = ResourceBytes(module, r);
        return DialogTemplate::Parse(bytes.data(), bytes.size());
    };
    for (UINT id : {IDD_USB_INIT_FAILED, IDD_USB_INIT_FAILED_NOEXIT, IDD_SERVER_LOGIN}) {
        const auto en = parse(AfxGetInstanceHandle(), id);
        const auto german = parse(de, id);
        ASSERT_TRUE(en && german) << id;
        // Fatal on a mismatch, because the loop below indexes both lists by the English count.
        ASSERT_EQ(german->items.size(), en->items.size()) << id;
        // Compared position by position, so the order of the controls must agree too, not just the
        // set of ids.
        for (size_t i = 0; i < en->items.size(); ++i) EXPECT_EQ(german->items[i].id, en->items[i].id) << id;
        EXPECT_EQ(german->style, en->style) << id;
    }
    EXPECT_EQ(parse(de, IDD_SERVER_LOGIN)->title, CString(u"Server-Anmeldung"));
    EXPECT_EQ(parse(de, IDD_USB_INIT_FAILED)->items[1].title, CString(u"Initialisierung wiederholen"));
    FreeResourceModule(de);
}

// No USB device at all.
struct NoUsb : usb::ITransport {
    // An empty list leaves Connect no unit to find, which is what brings up the question.
    std::vector<usb::DeviceInfo> ListDevices() override { return {}; }
    bool Claim(const std::string&) override { return false; }
    void Release(const std::string&) override {}
    int Bulk(const std::string&, BYTE, BYTE*, int, DWORD) override { return -1; }
    bool Reset(const std::string&) override { return true; }
};

TEST_F(LinkDialogs, ConnectAsksThroughTheRealDialogs)
{
    TempRegistry registry;
    NoUsb noUsb;
    usb::SetTransport(&noUsb);
    SetLinkPrompts(&prompts);
    {
        // The inner scope destroys the link while the transport and prompter it was given are
        // still installed.
        CVerface v;
        int asked = 0;
        AfxSetModalHook([&](HWND h) {
            ++asked;
            EXPECT_EQ(GetWindowTextString(h), CString(u"Interface"));
            EXPECT_FALSE(::GetDlgItem(h, IDCANCEL));  // the main frame offers no exit
            Click(h, IDC_LINK_SIMULATE);
        });
        EXPECT_EQ(v.Connect(true, false), CVerface::kSimulation);
        EXPECT_EQ(asked, 1);
    }
    // off the interface thread no dialog is shown: the link gives up
    int fromWorker = 0;
    std::thread worker([&] {
        CUsbInitFailedChoice choice(true, true, kDescription);
        fromWorker = AskUsbInitFailed(choice);
    });
    // The join makes the worker's result visible here, so a plain int is enough.
    worker.join();
    EXPECT_EQ(fromWorker, IDEXITPROGRAM);
    SetLinkPrompts(nullptr);
    usb::SetTransport(nullptr);
}

// Counts the wait cursor's scopes while the link connects to the simulated unit.
struct CursorCount : CLinkDialogs {
    int begins = 0, ends = 0, depth = 0, deepest = 0;
    void BeginWaitCursor() override
    {
        ++begins;
        // Raises depth first, so a single scope counts as 1; a scope nested in it makes deepest 2.
        deepest = std::max(deepest, ++depth);
        CLinkDialogs::BeginWaitCursor();
    }
    void EndWaitCursor() override
    {
        ++ends;
        --depth;
        CLinkDialogs::EndWaitCursor();
    }
};

TEST_F(LinkDialogs, WaitCursorWhileConnecting)
{
    TempRegistry registry;
    peer::InterfaceUnit unit;
    unit.SetIdentification("MK5100-A0 Rev. 2  512");
    peer::DeviceServer server{unit};
    server.Start();
    const CString device = u"MK5100-A0";
    // The settings must be written before Connect; they lead it to the simulated unit on this
    // machine. The key is the name that begins the unit's identification.
    devicekey::WriteDword(device, u"Enabled", 1);
    devicekey::WriteString(device, u"Address", u"127.0.0.1");
    // Asked for after Start, when the server is running.
    devicekey::WriteDword(device, u"Port", server.Port());
    CursorCount cursor;
    SetLinkPrompts(&cursor);
    {
        CVerface v;
        EXPECT_EQ(v.Connect(true, false), CVerface::kConnected);
    }
    SetLinkPrompts(nullptr);
    EXPECT_GE(cursor.begins, 2);  // the connection, then the identification
    // A begin without its end would leave the wait cursor showing after the link is up.
    EXPECT_EQ(cursor.begins, cursor.ends);
    EXPECT_EQ(cursor.depth, 0);
}

}  // namespace
