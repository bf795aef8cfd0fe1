// The test face with its operated controls in set states, and the open pop-up list, drawn in
// every skin: pictures for a person to look at, and the pixels that must differ between states.
#include "instruments/hotknob.h"
#include "instruments/hotmenu.h"
#include "instruments/hotpower.h"
#include "instruments/hottab.h"
#include "instruments/hottoggle.h"
#include "instruments/layoutreader.h"
#include "instruments/tests/canvas.h"
#include "instruments/viskinmanager.h"
#include "instruments/viwindow.h"
#include "platform/mfc/file.h"
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/icons.h"
#include "platform/resources/resources.h"
#include "resources/praxium.h"
#include "resources/vitest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Loads a layout resource into a shown window, puts its controls into chosen states, and draws the
// face and the pop-up list into off-screen canvases that are saved as PNG files. Open must come
// first, because Find and SetStates reach the controls through m_window. The face test then
// compares areas inside one picture, so a skin that draws two states alike fails. The list test
// works from the modal hook, since ShowList does not return until the list ends. SetUp creates the
// skin manager the tests use to change skins, and TearDown frees it once the window is gone.
class OperatedFaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPraxiumResources();
        m_module = RegisterInstrumentTestResources();
        AfxAddResourceModule(m_module);
        CreateSkinManager();
        m_folder = std::string(PRAXIUM_TEST_BINARY_DIR) + "/instruments-screenshots";
        // A folder that already exists is no error here, so this can run again for each test.
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The hook's lambda refers to locals of a test body that has ended by now, so it is
        // dropped before more messages are pumped.
        AfxSetModalHook(nullptr);
        // m_window is still null when a test ends before Open has set it.
        if (m_window && ::IsWindow(m_window->m_hWnd)) m_window->DestroyWindow();
        // Handles what the destruction left in the queue while the resource module and the skin
        // manager still exist.
        AfxPumpPendingMessages();
        AfxRemoveResourceModule(m_module);
        FreeSkinManager();
    }
    CVIWindow* Open()
    {
        HRSRC res = FindResource(m_module, MAKEINTRESOURCE(10999), MAKEINTRESOURCE(kLayoutResourceType));
        auto bytes = ResourceBytes(m_module, res);
        // The memory file works on this buffer. It is declared before file and ar and so outlives
        // both.
        std::vector<BYTE> data(bytes.begin(), bytes.end());
        auto* w = new CVIWindow;
        EXPECT_TRUE(w->CreateInstrumentWindow(nullptr));
        CMemFile file(data.data(), static_cast<UINT>(data.size()));
        CArchive ar(&file, CArchive::load);
        DWORD version;
        LayoutMasks masks;
        // Moves the archive past the version and the masks; LoadLayout goes on reading from there,
        // so the two calls cannot change places.
        ReadLayoutPrefix(ar, version, masks);
        w->LoadLayout(ar);
        w->OnLayoutLoaded();
        // Only moves the window: SWP_NOSIZE makes the two zeros for the size count for nothing.
        w->SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
        w->ShowWindow(SW_SHOWNORMAL);
        AfxPumpPendingMessages();
        return m_window = w;
    }
    template <class T>
    T* Find(DWORD type, int id)
    {
        // The cast is unchecked, so T has to be the class that belongs to the type code. A null
        // result stays null.
        return static_cast<T*>(m_window->FindHotspotByType(type, id));
    }
    // Puts every operated control of the face into a state worth seeing.
    void SetStates()
    {
        Find<CHotPowerButton>(kHotPowerButton, 700)->SetOn(TRUE);
        Find<CHotPowerButton>(kHotPowerButton, 701)->m_alternate = 1;  // the round one's third state
        m_window->SelectRadioById(721);
        m_window->SetCheckById(710, TRUE);
        auto* knob = Find<CHotKnob>(kHotKnob, 740);
        knob->m_value = 70;
        knob->SetIcon(static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE_UI(5001), IMAGE_ICON, 32, 32, 0)), 32, 32);
        Find<CHotBitmapKnob>(kHotBitmapKnob, 750)->SetFrame(4);
        Find<CHotBitmapKnob>(kHotBitmapKnob, 751)->SetFrame(3);
        auto* menu = Find<CHotMenu>(kHotMenu, 760);
        menu->FillFromText(u"20 mV;50 mV;100 mV;200 mV;500 mV;1 V", 760);
        menu->SetSelection(2);
        m_window->SetMenuSelection(761, 3);
        auto* tabs = Find<CHotTabControl>(kHotTabControl, 770);
        // Tab 1 is selected and tab 3 is hot, which leaves tab 2 plain for the comparison in the
        // face test.
        tabs->m_selected = 1;
        tabs->m_hot = 3;
    }
    // "operated" with the skin BLUE gives operated-BLUE.png in the folder; without the skin in the
    // name the pictures would overwrite one another.
    std::string Png(const char* what, const char16_t* skin) { return m_folder + "/" + what + "-" + CString(skin).ToUtf8() + ".png"; }

    HMODULE m_module = nullptr;
    CVIWindow* m_window = nullptr;
    std::string m_folder;
};

constexpr const char16_t* kSkins[] = {u"BLUE", u"BLUEFLAT", u"GRAY", u"GRAYFLAT", u"YELLOW"};

TEST_F(OperatedFaces, TheFaceInEverySkin)
{
    Open();
    // Fatal, because the next line uses this control without a check.
    ASSERT_NE(Find<CHotMenu>(kHotMenu, 761), nullptr);
    EXPECT_EQ(Find<CHotMenu>(kHotMenu, 761)->GetList().GetCount(), 6) << "filled from menu 6100 on loading";
    EXPECT_EQ(Find<CHotBitmapKnob>(kHotBitmapKnob, 751)->m_width, 24);
    EXPECT_EQ(Find<CHotHyperlink>(kHotHyperlink, 730)->m_rect.Width(), 104) << "the record's rectangle stays";
    SetStates();
    CRect client;
    m_window->GetClientRect(&client);
    for (const char16_t* skin : kSkins) {
        SCOPED_TRACE(CString(skin).ToUtf8());
        GetSkinManager()->ApplySkin(skin);
        Canvas picture(client.Width(), client.Height());
        // Drawn into the canvas's own DC, so other windows over this one cannot change the pixels
        // compared below.
        m_window->DrawFace(picture.DC(), client);
        EXPECT_TRUE(picture.SavePng(CString(Png("operated", skin).c_str()).str()));

        // the states show: the off and the on power button differ, so do the checked radio and
        // the others of its run, and the hot tab and a plain one
        auto area = [&](const RECT& r) {
            // Takes a rectangle in layout units to the window's present zoom. It works on a copy,
            // as ZoomRect changes its argument.
            CRect z = r;
            m_window->ZoomRect(&z);
            return z;
        };
        auto differ = [&](CRect a, CRect b) {
            // Counts the pixels that differ at the same offset from each corner, over the size
            // both areas share. Two areas of 36 by 36 give 1296 pairs. An empty area gives 0 and
            // so fails the checks below.
            int n = 0;
            for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
                for (int x = 0; x < std::min(a.Width(), b.Width()); ++x)
                    if (picture.At(a.left + x, a.top + y) != picture.At(b.left + x, b.top + y)) ++n;
            return n;
        };
        m_window->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE);
        EXPECT_GT(differ(area(RECT{456, 26, 492, 62}), area(RECT{544, 26, 580, 62})), 20) << "power on, style 0 and 1";
        EXPECT_GT(differ(area(RECT{484, 72, 508, 94}), area(RECT{512, 72, 536, 94})), 10) << "radio on and off";
        const auto* tabs = Find<CHotTabControl>(kHotTabControl, 770);
        EXPECT_GT(differ(area(tabs->TabRect(3)), area(tabs->TabRect(2))), 10) << "the hot tab's glow";
    }
}

TEST_F(OperatedFaces, TheOpenListInOneColumnTwoColumnsAndScrolling)
{
    Open();
    auto* menu = Find<CHotMenu>(kHotMenu, 760);
    struct Case
    {
        const char* name;
        // 0 means that the list is filled from text instead of a menu.
        UINT menuId;
        // The key loop runs from 0 up to and including this value: 4 sends VK_DOWN five times.
        int highlight;
    };
    for (const char16_t* skin : kSkins) {
        GetSkinManager()->ApplySkin(skin);
        for (const Case& c : {Case{"list-one-column", 0, 1}, Case{"list-two-columns", 6100, 4}, Case{"list-scrolling", 6101, 2}}) {
            SCOPED_TRACE(c.name);
            CHotPopupList& list = menu->GetList();
            if (c.menuId) list.FillFromMenu(c.menuId);
            else list.FillFromText(u"20 mV;50 mV;100 mV;200 mV", 760);
            // Set inside the hook. ShowList's -1 alone would not show that a picture was made.
            bool drawn = false;
            // Has to be in place before ShowList, which keeps control while the list is open. The
            // captured locals live until ShowList has returned.
            AfxSetModalHook([&](HWND) {
                for (int i = 0; i <= c.highlight; ++i) list.HandleKey(VK_DOWN);
                // The commas keep the three keys under the one condition. Going to the end and two
                // up pictures the long list away from its top.
                if (c.menuId == 6101) list.HandleKey(VK_END), list.HandleKey(VK_UP), list.HandleKey(VK_UP);
                CRect r;
                list.GetClientRect(&r);
                Canvas picture(r.Width(), r.Height());
                list.DrawList(picture.DC());
                drawn = picture.SavePng(CString(Png(c.name, skin).c_str()).str());
                if (c.menuId == 6101) {
                    EXPECT_TRUE(list.IsScrolling());
                }
                // Ends the list without a choice, which is why ShowList gives -1 below.
                list.EndList(false);
            });
            POINT at{20, 20};
            EXPECT_EQ(list.ShowList(at, 74, m_window), -1);
            EXPECT_TRUE(drawn);
        }
    }
}

}  // namespace
