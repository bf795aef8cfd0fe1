// Helpers that work on windows.
#include "framework/windowhelpers.h"

#include "framework/memstream.h"
#include "framework/tests/ui_fixture.h"
#include "platform/mfc/ui/commdlg.h"

#include <cstring>

namespace {

class WindowHelpers : public UiTest
{
};

// ScrollByCode both returns the new position and sets it on the bar, so each case checks the two
// against the same value.
TEST_F(WindowHelpers, ScrollByCodeMovesWithinTheRange)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"scroll", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 100,
                             nullptr, nullptr));
    wnd.SetScrollRange(SB_VERT, 10, 100, FALSE);
    // The line step is 2 and the page step 10, as passed in the call below. Results are clamped to
    // 10..100: a page up from 15 would give 5 and stops at 10, and a thumb position of 500 stops
    // at 100. The thumb value matters for SB_THUMBPOSITION alone.
    struct Case {
        UINT code;
        int thumb;
        int start;
        int want;
    } cases[] = {
        {SB_LINEDOWN, 0, 50, 52},     {SB_LINEUP, 0, 50, 48},       {SB_PAGEDOWN, 0, 50, 60},
        {SB_PAGEUP, 0, 15, 10},       {SB_LINEDOWN, 0, 100, 100},   {SB_THUMBPOSITION, 77, 50, 77},
        {SB_THUMBPOSITION, 500, 50, 100}, {SB_TOP, 0, 50, 10},      {SB_BOTTOM, 0, 50, 100},
        {SB_ENDSCROLL, 0, 50, 50},
    };
    for (const Case& c : cases) {
        wnd.SetScrollPos(SB_VERT, c.start, FALSE);
        EXPECT_EQ(ScrollByCode(&wnd, SB_VERT, c.code, c.thumb, 2, 10), c.want) << c.code;
        EXPECT_EQ(wnd.GetScrollPos(SB_VERT), c.want) << c.code;
    }
    // tracking answers the current position and leaves the bar alone
    wnd.SetScrollPos(SB_VERT, 40, FALSE);
    EXPECT_EQ(ScrollByCode(&wnd, SB_VERT, SB_THUMBTRACK, 90, 2, 10), 40);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 40);

    // the other bar has its own range; an inverted range ends at its minimum
    wnd.SetScrollRange(SB_HORZ, 5, 0, FALSE);
    EXPECT_EQ(ScrollByCode(&wnd, SB_HORZ, SB_BOTTOM, 0, 1, 1), 5);
    wnd.DestroyWindow();
}

}  // namespace

namespace {

// Answers a marker text when the clipboard cannot be opened or holds no Unicode text, so a failed
// comparison shows which it was. The text is copied before closing, since the pointer belongs to
// the clipboard.
CString ClipboardText()
{
    if (!::OpenClipboard(nullptr)) return u"<busy>";
    auto* p = static_cast<const char16_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
    CString text = p ? CString(p) : CString(u"<none>");
    ::CloseClipboard();
    return text;
}

TEST_F(WindowHelpers, ClipboardTakesTheDataOrShowsItIsBusy)
{
    const char16_t text[] = u"U = 5 V";
    // The clipboard needs a movable block, and sizeof counts the terminator that CF_UNICODETEXT
    // relies on.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
    std::memcpy(::GlobalLock(h), text, sizeof(text));
    // On success the block belongs to the clipboard, so it is not freed here.
    ASSERT_TRUE(PutClipboardData(CF_UNICODETEXT, h, true));
    EXPECT_EQ(ClipboardText(), CString(text));

    // another user holds it: the message, false, and the data stays the caller's
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HGLOBAL other = ::GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_FALSE(PutClipboardData(CF_UNICODETEXT, other, true));
    ::CloseClipboard();
    EXPECT_EQ(LastBox(), CString(u"The Clipboard is busy."));
    // The size is still readable, so the refused block was not freed and the caller has to do it.
    EXPECT_EQ(::GlobalSize(other), 4u);
    ::GlobalFree(other);
    EXPECT_EQ(ClipboardText(), CString(text));
}

TEST_F(WindowHelpers, MemoryStreamGoesToTheClipboardAndIsEmptyAfterwards)
{
    CMemStream s;
    WriteString(s, u"1.5;2.25");
    // The text handed over ends at the first terminator; what is written after it is dropped.
    s.sputc(u'\0');
    WriteString(s, u"left over after the terminator");
    ASSERT_TRUE(s.CopyToClipboard());
    EXPECT_EQ(ClipboardText(), CString(u"1.5;2.25"));
    EXPECT_TRUE(s.GetText().empty());
    EXPECT_EQ(s.GetAllocatedBytes(), 0u);

    // without a terminator the text ends where the writing ended
    WriteString(s, u"a\tb");
    // The same stream is used again, which shows that a copy leaves it ready for new writing.
    ASSERT_TRUE(s.CopyToClipboard());
    EXPECT_EQ(ClipboardText(), CString(u"a\tb"));

    // nothing written: nothing to hand over, the clipboard keeps its text
    CMemStream empty;
    EXPECT_FALSE(empty.CopyToClipboard());
    EXPECT_EQ(ClipboardText(), CString(u"a\tb"));

    // busy: the message, and the stream is empty all the same
    WriteString(s, u"x");
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_FALSE(s.CopyToClipboard());
    ::CloseClipboard();
    EXPECT_EQ(LastBox(), CString(u"The Clipboard is busy."));
    EXPECT_TRUE(s.GetText().empty());
}

TEST_F(WindowHelpers, PickColorGivesTheChoiceOrTheInitialColour)
{
    std::vector<CommonDialogRequest> asked;
    COLORREF startedWith = 0;
    bool confirm = true;
    // Stands in for the dialog: the colour in the answer is the initial one on entry, so it is
    // read before being overwritten, and the return value says whether the user confirmed.
    AfxSetCommonDialogHook([&](const CommonDialogRequest& r, CommonDialogAnswer& a) {
        asked.push_back(r);
        startedWith = a.colour;
        a.colour = RGB(10, 20, 30);
        return confirm;
    });
    EXPECT_EQ(PickColor(RGB(200, 0, 0), nullptr), RGB(10, 20, 30));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CString(u"color"));
    EXPECT_EQ(startedWith, RGB(200, 0, 0));
    confirm = false;
    // The hook changes the colour even when it cancels, so the result must come from the argument
    // and not from the dialog's answer.
    EXPECT_EQ(PickColor(RGB(0, 0, 255), nullptr), RGB(0, 0, 255));
    // The hook holds references to locals of this test, so it must not outlive them.
    AfxSetCommonDialogHook(nullptr);
}

}  // namespace
