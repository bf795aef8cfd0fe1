// The export dialog over a view's export setup, exports written through the formats' writers, and
// pictures of type 300 loaded from a resource module.
#include "framework/dib.h"
#include "framework/enhmetafile.h"
#include "framework/exportformat.h"
#include "framework/memstream.h"
#include "platform/gdi/metafile.h"
#include "platform/mfc/ui/dc.h"
#include "resources/fwpictures.h"
#include "resources/praxium/ids/framework_export.h"
#include "resources/praxium/ids/framework_tools.h"
#include "drawing_fixture.h"
#include "ui_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A text format without options, as the charts' values export.
class TextFormat : public CExportFormat
{
public:
    TextFormat()
    {
        m_nNameId = IDS_TOOL_FILTER;  // "Executable (*.exe)|*.exe|..." stands in for "Values as Text|*.txt|"
        // The dialog disables its settings button for a format without options, which the first
        // test checks by selecting this one.
        m_bHasOptions = false;
    }
};

// Gives each test an export setup with three formats in a fixed order: 0 metafile, 1 bitmap, 2
// text. The tests use these positions both for the list in the dialog and for m_formats. The file
// dialog is replaced by a hook, and the modal dialog is driven from Run.
class ExportDialog : public UiTest
{
protected:
    CExport setup;
    std::vector<CommonDialogRequest> asked;
    std::vector<CString> answerFiles;
    fs::path dir;

    void SetUp() override
    {
        UiTest::SetUp();
        setup.Add(new CExportFormatWmf(IDS_METAFILE_FILTER));  // "Metafiles (*.wmf)|*.wmf|All Files|*.*|"
        setup.Add(new CExportFormatBmp(IDS_ALL_FILES_FILTER));  // "All Files|*.*|"
        setup.Add(new TextFormat);
        // Takes the place of the file dialog: the request is kept in asked for later checks, and
        // answerFiles is handed back as the user's choice. With no answer set the hook returns
        // false, as if the user had cancelled.
        AfxSetCommonDialogHook([this](const CommonDialogRequest& r, CommonDialogAnswer& a) {
            asked.push_back(r);
            a.files = answerFiles;
            return !answerFiles.empty();
        });
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("praxium-export-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Both hooks outlive the fixture unless they are reset, and the one for file dialogs holds
        // a pointer to it.
        AfxSetCommonDialogHook(nullptr);
        AfxSetModalHook(nullptr);
        fs::remove_all(dir);
        UiTest::TearDown();
    }
    CString P(const std::string& name) const { return CString::FromUtf8((dir / name).string()); }

    // Runs the dialog; the steps act on it while it is shown.
    INT_PTR Run(std::function<void(HWND)> steps)
    {
        // The hook must be set before DoModal, which does not return while the dialog is open. It
        // holds references to this function's locals, so it is removed again before returning.
        AfxSetModalHook([&](HWND h) {
            steps(h);
            // Steps that did not close the dialog would leave DoModal waiting for ever, so it is
            // cancelled here. After an accepted OK the window is gone or hidden and nothing is
            // posted, which lets the result IDOK through. The cancel is posted so that the hook
            // can return first.
            if (::IsWindow(h) && ::IsWindowVisible(h)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        CExportDialog dlg(&setup);
        INT_PTR r = dlg.DoModal();
        AfxSetModalHook(nullptr);
        return r;
    }
    // Sends the dialog the notification a real click would produce, with the control's handle in
    // lParam. It is handled before the call returns, so the effect can be checked on the next
    // line.
    static void Click(HWND dlg, int id) { ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id))); }
    // CB_SETCURSEL changes the selection without notifying the parent, so CBN_SELCHANGE is sent by
    // hand. Without it the dialog would not learn of the new format.
    static void Select(HWND dlg, int index)
    {
        HWND list = ::GetDlgItem(dlg, IDC_EXPORT_FORMAT);
        ::SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_EXPORT_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
};

TEST_F(ExportDialog, NamesDestinationAndEachFormatsPath)
{
    setup.m_formats[0]->m_strPath = u"/tmp/chart.emf";
    setup.m_formats[1]->m_strPath = u"/tmp/chart.bmp";
    INT_PTR r = Run([&](HWND h) {
        HWND list = ::GetDlgItem(h, IDC_EXPORT_FORMAT);
        ASSERT_EQ(::SendMessage(list, CB_GETCOUNT, 0, 0), 3);
        std::vector<CString> names;
        for (int i = 0; i < 3; ++i) {
            // CB_GETLBTEXT takes no buffer size, so the buffer has to be larger than the longest
            // name.
            char16_t buf[100] = {};
            ::SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            names.push_back(buf);
        }
        // Only the part of the filter string before the first bar is shown: "Metafiles
        // (*.wmf)|*.wmf|..." becomes "Metafiles (*.wmf)".
        EXPECT_EQ(names, (std::vector<CString>{u"Metafiles (*.wmf)", u"All Files", u"Executable (*.exe)"}));
        // clipboard: no file name; the metafile format has options
        EXPECT_FALSE(Enabled(h, IDC_EXPORT_NAME));
        EXPECT_FALSE(Enabled(h, IDC_EXPORT_NAME_LABEL));
        EXPECT_TRUE(Enabled(h, IDC_EXPORT_SETTINGS));
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_EXPORT_NAME)), CString(u"/tmp/chart.emf"));
        Click(h, IDC_EXPORT_FILE);
        EXPECT_TRUE(Enabled(h, IDC_EXPORT_NAME));
        EXPECT_TRUE(Enabled(h, IDC_EXPORT_NAME_LABEL));
        // text typed and then another format: the edit shows that format's own path
        ::SetDlgItemText(h, IDC_EXPORT_NAME, u"typed");
        Select(h, 1);
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_EXPORT_NAME)), CString(u"/tmp/chart.bmp"));
        // The text format was given no path, so the edit must become empty and not keep the
        // bitmap's path.
        Select(h, 2);
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_EXPORT_NAME)), CString());
        EXPECT_FALSE(Enabled(h, IDC_EXPORT_SETTINGS));
        // Going back shows /tmp/chart.emf and not "typed": text in the edit is not stored in a
        // format when another one is selected.
        Select(h, 0);
        EXPECT_EQ(GetWindowTextString(::GetDlgItem(h, IDC_EXPORT_NAME)), CString(u"/tmp/chart.emf"));
    });
    // The steps never close the dialog, so this is the cancel posted by Run.
    EXPECT_EQ(r, IDCANCEL);
    // choices already written stay after Cancel
    EXPECT_EQ(setup.m_nDestination, 1);
    EXPECT_EQ(setup.m_nFormat, 0);
}

// Presses OK with different names for both destinations, 1 for a file and 0 for the clipboard. A
// refused name must leave the dialog open, show the message and put the focus back on the edit. An
// accepted one must close it without a message.
TEST_F(ExportDialog, AFileNameIsCheckedOnlyForTheFileDestination)
{
    struct Case
    {
        int destination;
        const char16_t* name;
        const char16_t* message;  // null: accepted
    };
    const Case cases[] = {
        {1, u"", u"Please enter a filename."},
        {1, u"   ", u"Please enter a filename."},
        {1, u"/tmp/a*b.emf", u"Invalid filename."},
        {1, u"/tmp/a;b.emf", u"Invalid filename."},
        {1, u"  /tmp/chart.emf", nullptr},
        {0, u"", nullptr},
        {0, u"a*b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8() + " to " + std::to_string(c.destination));
        // The setup and the list of message boxes live on from case to case, so the boxes are
        // emptied here and a message from an earlier case cannot count for this one.
        boxes.clear();
        setup.m_nDestination = c.destination;
        bool stayed = false;
        HWND focus = nullptr, edit = nullptr;
        INT_PTR r = Run([&](HWND h) {
            edit = ::GetDlgItem(h, IDC_EXPORT_NAME);
            ::SetWindowText(edit, c.name);
            ::SendMessage(h, WM_COMMAND, IDOK, 0);
            // Must be read inside the steps: once they return, Run cancels a dialog that is still
            // open, and a refusal could no longer be seen from the window.
            stayed = ::IsWindow(h) && ::IsWindowVisible(h);
            focus = ::GetFocus();
        });
        if (c.message) {
            EXPECT_TRUE(stayed);
            // The refused OK did not end the dialog, so the result comes from the cancel in Run.
            EXPECT_EQ(r, IDCANCEL);
            EXPECT_EQ(LastBox(), CString(c.message));
            EXPECT_EQ(focus, edit);
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_TRUE(boxes.empty());
        }
    }
    // Relies on the order of the cases: the last one accepts "a*b" for the clipboard, and that is
    // the path left in the format.
    EXPECT_EQ(setup.m_formats[0]->m_strPath, CString(u"a*b"));  // taken, not checked, for the clipboard
}

// Follows one file name from the browse button to the format: the hook answers with picture.wmf,
// the edit takes it, and OK stores it in the selected format. The recorded request shows which
// filter and extension the dialog asked with.
TEST_F(ExportDialog, TheBrowseButtonSavesWithTheSelectedFormatsFilterAndExtension)
{
    answerFiles = {P("picture.wmf")};
    INT_PTR r = Run([&](HWND h) {
        Click(h, IDC_EXPORT_FILE);
        // The permanent lookup finds only an object that is really attached to the control, so
        // null means that the dialog did not subclass its edit.
        auto* edit = static_cast<CBrowseEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(h, IDC_EXPORT_NAME)));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->HasImage());
        edit->OnBrowse();
        EXPECT_EQ(edit->GetMode(), CBrowseEdit::ModeSaveFile);
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(r, IDOK);
    // Exactly one request also proves that OK did not open the file dialog a second time.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CString(u"save"));
    EXPECT_EQ(asked[0].defExt, CString(u"wmf"));
    ASSERT_GE(asked[0].filters.size(), 2u);
    EXPECT_EQ(asked[0].filters[0].second, CString(u"*.wmf"));
    EXPECT_EQ(asked[0].filters.back().first, CString(u"All Files (*.*)"));
    EXPECT_EQ(setup.m_formats[0]->m_strPath, P("picture.wmf"));
}

TEST_F(ExportDialog, EachFormatIsWrittenToTheChosenFile)
{
    // the owning view's part: what it does with the chosen format and file
    auto exportTo = [](CExport& ex) -> bool {
        // The concrete type of the selected format decides the writer: metafile, then bitmap, and
        // anything else is written as text.
        CExportFormat* f = ex.GetSelected();
        if (auto* wmf = dynamic_cast<CExportFormatWmf*>(f)) {
            CEnhMetaFile emf;
            // The frame counts hundredths of the format's size unit, hence the factor 100: a width
            // of 60 becomes 6000.
            RECT frame{0, 0, wmf->m_nWidth * 100, wmf->m_nHeight * 100};
            // Two strings, each ended by a zero; the literal's own terminator adds the second zero
            // that closes the list.
            CEnhMetaFileDC* dc = emf.CreateDC(frame, nullptr, u"PRAXIUM\0Chart\0");
            if (!dc) return false;
            dc->Rectangle(0, 0, 100, 50);
            // The recording has to be closed before saving, because only then does the metafile
            // exist.
            emf.CloseDC();
            return emf.SaveToFile(f->m_strPath, FALSE) != FALSE;
        }
        if (auto* bmp = dynamic_cast<CExportFormatBmp*>(f)) {
            TestBitmapDC picture(bmp->m_nWidth, bmp->m_nHeight);
            picture.Rectangle(0, 0, 100, 50);
            HGLOBAL dib = DDBToDIB(static_cast<HBITMAP>(picture.bitmap.m_hObject), 0, 0, nullptr);
            BOOL ok = dib && WriteDIB(f->m_strPath, dib);
            // The memory block belongs to this function and is freed whether or not the writing
            // succeeded.
            if (dib) GlobalFree(dib);
            return ok != FALSE;
        }
        CMemStream text;
        CTextOStream out(&text);
        InsertCString(out, u"U/V");
        WriteTab(out);
        InsertCString(out, u"I/A");
        WriteCrLf(out);
        // 1200 is the code page of UTF-16 with the low byte first, so the file starts with the
        // mark FF FE and then U as 55 00.
        return text.SaveToFile(f->m_strPath, 1200, false);
    };
    struct Case
    {
        int format;
        const char* file;
        std::string head;  // the file's first bytes
        // In an enhanced metafile the signature follows the record type, the size and two
        // rectangles: 4 + 4 + 16 + 16 = 40. The bitmap and the text are recognised by their first
        // bytes, at 0.
        size_t at;
    };
    const Case cases[] = {
        {0, "chart.emf", " EMF", 40},
        {1, "chart.bmp", "BM", 0},
        {2, "values.txt", std::string("\xFF\xFEU\0", 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        INT_PTR r = Run([&](HWND h) {
            Select(h, c.format);
            Click(h, IDC_EXPORT_FILE);
            ::SetDlgItemText(h, IDC_EXPORT_NAME, P(c.file));
            ::SendMessage(h, WM_COMMAND, IDOK, 0);
        });
        ASSERT_EQ(r, IDOK);
        EXPECT_EQ(setup.m_nFormat, c.format);
        ASSERT_TRUE(exportTo(setup));
        std::ifstream in(dir / c.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Checked first, because substr throws when the start lies beyond the end of a short file.
        ASSERT_GE(bytes.size(), c.at + c.head.size());
        EXPECT_EQ(bytes.substr(c.at, c.head.size()), c.head);
    }
    // the bitmap took the format's size: 400 x 350 in the file's header
    std::ifstream in(dir / "chart.bmp", std::ios::binary);
    std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bmp.size(), 26u);
    auto le32 = [&](size_t at) { return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16; };
    // The file header takes 14 bytes and the size field of the info header 4, so the width stands
    // at 18 and the height at 22. The 26 bytes asked for above just cover both.
    EXPECT_EQ(le32(18), 400u);
    EXPECT_EQ(le32(22), 350u);
}

// Leaves a picture for people to look at and checks only that it could be saved. It goes to the
// screenshots directory and not to dir, which TearDown removes.
TEST_F(ExportDialog, AsAPersonSeesIt)
{
    setup.m_nDestination = 1;
    setup.m_formats[0]->m_strPath = u"/home/learner/chart.wmf";
    std::string shots = std::string(PRAXIUM_BIN_DIR) + "/../screenshots";
    fs::create_directories(shots);
    bool saved = false;
    Run([&](HWND h) { saved = AfxSaveWindowImage(h, CString::FromUtf8(shots + "/export_dialog.png")); });
    EXPECT_TRUE(saved);
}

// ---- pictures of type 300 ------------------------------------------------------------------

class Pictures : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Static, so the pictures are registered once per process although SetUp runs before each
        // test.
        static HMODULE module = RegisterFrameworkTestPictures();
        ASSERT_NE(module, nullptr);
        // pictures are read from the current resource module
        AfxSetResourceHandle(module);
        AfxAddResourceModule(module);
        m_module = module;
    }
    void TearDown() override
    {
        AfxRemoveResourceModule(m_module);
        // The resource module is a setting of the whole program, so a test that runs later would
        // otherwise look for its resources among the pictures.
        AfxSetResourceHandle(nullptr);  // the program's module again
        UiTest::TearDown();
    }
    HMODULE m_module = nullptr;
};

TEST_F(Pictures, LoadedFromTheirResources)
{
    struct Case
    {
        UINT id;
        const char16_t* description;  // its first characters
        RECT frame;                   // 0.01 mm; right 0: not checked
    };
    const Case cases[] = {
        {5301, u"PRAXIUM", {0, 0, 2500, 1250}},
        {5302, u"WMF - Aldus Format", {0, 0, 176, 88}},
        {5303, u"Windows 3.x MetaFile", {0, 0, 0, 0}},
        {5304, u"", {0, 0, 2500, 1250}},
        {5305, u"WMF - Aldus Format", {0, 0, 2540, 1270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CEnhMetaFile emf;
        ASSERT_NE(emf.LoadFromResource(c.id, MAKEINTRESOURCE(300)), nullptr);
        CString d = c.description;
        // Only as many characters as the expected text has are compared, so a description may go
        // on after them.
        EXPECT_EQ(emf.GetDescription().Left(d.GetLength()), d);
        if (c.frame.right) {
            EXPECT_EQ(emf.GetFrameHimetric().right, c.frame.right);
            EXPECT_EQ(emf.GetFrameHimetric().bottom, c.frame.bottom);
        }
    }
    // an id that is no picture
    CEnhMetaFile none;
    EXPECT_EQ(none.LoadFromResource(5399, MAKEINTRESOURCE(300)), nullptr);
}

TEST_F(Pictures, TheHandWrittenPictureComesBackByteForByteAndPlays)
{
    CEnhMetaFile emf;
    ASSERT_NE(emf.LoadFromResource(5304, MAKEINTRESOURCE(300)), nullptr);
    // Called without a buffer, the function returns the number of bytes needed; the second call
    // then fills a vector of that size.
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf.GetHandle(), 0, nullptr));
    GetEnhMetaFileBits(emf.GetHandle(), static_cast<UINT>(bytes.size()), bytes.data());
    HMODULE module = AfxFindResourceHandle(MAKEINTRESOURCE(5304), MAKEINTRESOURCE(300));
    HRSRC res = FindResource(module, MAKEINTRESOURCE(5304), MAKEINTRESOURCE(300));
    ASSERT_NE(res, nullptr);
    const BYTE* stored = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
    ASSERT_EQ(bytes.size(), 132u);
    // Compares with the raw resource, so a loader that rebuilt or padded the records would fail
    // even if the picture looked the same.
    EXPECT_EQ(std::vector<BYTE>(stored, stored + SizeofResource(module, res)), bytes);

    // the rectangle (10,10)-(90,40) of a 100 x 50 picture, played into 100 x 50 pixels
    TestBitmapDC dc(100, 50, RGB(128, 128, 128));
    // Target and picture have the same size, so one unit is one pixel and the points below can be
    // read directly as picture coordinates.
    RECT all{0, 0, 100, 50};
    ASSERT_TRUE(PlayEnhMetaFile(dc.GetSafeHdc(), emf.GetHandle(), &all));
    EXPECT_EQ(dc.GetPixel(50, 25), RGB(255, 255, 255));  // the white brush inside
    EXPECT_EQ(dc.GetPixel(10, 25), RGB(0, 0, 0));        // the black pen on its edge
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(128, 128, 128));    // untouched outside
}

}  // namespace
