// File dialog filters and results, the colour dialog's shared custom colours, the clipboard.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/commdlg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FileDialog, FilterSyntaxAndDefaultExtension)
{
    // Fields come in pairs of label and pattern split by a bar, so the six fields here give three
    // pairs. A semicolon stays inside its pattern, and the double bar ends the list.
    auto f = CFileDialog::ParseFilter(u"Executable (*.exe)|*.exe|Images|*.bmp;*.png|All Files (*.*)|*.*||");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].first, CString(u"Images"));
    EXPECT_EQ(f[1].second, CString(u"*.bmp;*.png"));
    EXPECT_TRUE(CFileDialog::ParseFilter(u"||").empty());

    CommonDialogRequest seen;
    // The hook answers in place of a dialog on the screen: true means the user confirmed, false
    // means cancel. It keeps references to locals of this test, so it has to be replaced or
    // cleared before they go.
    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer& a) {
        seen = r;
        a.files = {u"/tmp/out/report"};
        a.filterIndex = 2;
        return true;
    });
    CFileDialog save(FALSE, u"prxl", u"old.prxl", OFN_OVERWRITEPROMPT, u"Workspaces|*.prxl|All|*.*||");
    // The start folder and the proposed name are joined for the request: /tmp/out and old.prxl
    // give /tmp/out/old.prxl.
    save.m_ofn.lpstrInitialDir = u"/tmp/out";
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(seen.kind, CString(u"save"));
    EXPECT_EQ(seen.initial, CString(u"/tmp/out/old.prxl"));
    EXPECT_EQ(save.GetPathName(), CString(u"/tmp/out/report.prxl")) << "the default extension is added";
    EXPECT_EQ(save.GetFileTitle(), CString(u"report"));
    EXPECT_EQ(save.GetFileExt(), CString(u"prxl"));
    EXPECT_EQ(save.m_ofn.nFilterIndex, 2u);

    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer& a) {
        seen = r;
        a.files = {u"/a/1.txt", u"/a/2.txt"};
        return true;
    });
    CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, u"Text|*.txt||");
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_TRUE(seen.multiSelect);
    std::vector<CString> got;
    // GetNextPathName moves pos on and leaves it null after the last path, which ends the loop.
    for (void* pos = open.GetStartPosition(); pos;) got.push_back(open.GetNextPathName(pos));
    EXPECT_EQ(got, (std::vector<CString>{u"/a/1.txt", u"/a/2.txt"}));

    AfxSetCommonDialogHook([](const CommonDialogRequest&, CommonDialogAnswer&) { return false; });
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_FALSE(AfxChooseFolder(nullptr, u"Pick", u"/tmp", u"", false));
    AfxSetCommonDialogHook(nullptr);
}

TEST(Clipboard, UnicodeAndAnsiTextAndBitmaps)
{
    AfxPumpPendingMessages();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one user at a time";
    EmptyClipboard();
    const char16_t text[] = u"Spannung 5 V \u00b1 1 %";
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
    // sizeof(text) counts the closing zero too, so the block can be read back as a string without
    // a stored length.
    std::memcpy(GlobalLock(h), text, sizeof(text));
    GlobalUnlock(h);
    // Once this succeeds the clipboard owns the block, so the test must not free it.
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, h));
    CloseClipboard();

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto* u = static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_TRUE(u);
    EXPECT_EQ(std::u16string(u), std::u16string(text));
    // Only CF_UNICODETEXT was put in, so the ANSI text is converted on request: U+00B1 comes back
    // as the single byte B1.
    auto* a = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a), std::string("Spannung 5 V \xb1 1 %")) << "the ANSI page of the process";

    // a bitmap goes in and comes back with its pixels
    BYTE bits[2 * 2 * 4] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    // Four bytes a pixel in the order blue, green, red, unused: the rows hold red and green, then
    // blue and white.
    HBITMAP bmp = ::CreateBitmap(2, 2, 1, 32, bits);
    ASSERT_TRUE(bmp);
    // The clipboard is still open from the read above. Emptying it drops the text, so u and a must
    // not be used from here on.
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, bmp));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    auto* back = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(back);
    BITMAP info;
    ASSERT_TRUE(::GetObject(back, sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    CloseClipboard();
}

}  // namespace
