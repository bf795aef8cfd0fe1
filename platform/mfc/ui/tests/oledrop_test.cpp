// Drop targets: what a dragged text offers, the effect by the key state, revoking, and the
// pointer held inside the rectangle of ClipCursor.
#include "platform/mfc/ui/oledrop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drops text on a window through a registered target and checks the effect returned, the text, the
// point and the order of the callbacks. The target logs its callbacks in a list, so the tests can
// also tell when it was not called. A second, independent test checks how ClipCursor changes the
// pointer position that is reported, while the real one stays put.
class TextTarget : public COleDropTarget
{
public:
    std::vector<std::string> calls;
    std::u16string dropped;
    CPoint at;
    // Shared by enter and over, so both give the same answer for the same keys: copy with Control
    // held, move without, nothing when no Unicode text is offered.
    DROPEFFECT Effect(COleDataObject* data, DWORD keys)
    {
        if (!data->IsDataAvailable(CF_UNICODETEXT)) return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint) override
    {
        calls.push_back("enter");
        return Effect(data, keys);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint) override
    {
        calls.push_back("over");
        return Effect(data, keys);
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override
    {
        calls.push_back("drop");
        // The handle belongs to this method once returned, so it is freed below after the text has
        // been copied out.
        HGLOBAL g = data->GetGlobalData(CF_UNICODETEXT);
        if (!g) return FALSE;
        // The assignment copies up to the terminating null, and must do so while the block is
        // still locked.
        dropped = static_cast<const char16_t*>(::GlobalLock(g));
        ::GlobalUnlock(g);
        ::GlobalFree(g);
        at = point;
        return TRUE;
    }
};

}  // namespace

TEST(OleDropTarget, TextDropsWithTheEffectOfTheKeys)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"drop", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr));
    TextTarget target;
    // not registered: the window takes nothing
    EXPECT_EQ(AfxDropTextForTest(wnd.m_hWnd, u"x", POINT{5, 5}, 0), DROPEFFECT_NONE);
    ASSERT_TRUE(target.Register(&wnd));
    EXPECT_EQ(AfxDropTextForTest(wnd.m_hWnd, u"Peak ü", POINT{40, 30}, MK_CONTROL), DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, u"Peak ü");
    EXPECT_EQ(target.at, CPoint(40, 30));
    // One simulated drop runs all three callbacks in this order; the attempt before Register left
    // no trace in the list.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(AfxDropTextForTest(wnd.m_hWnd, u"moved", POINT{50, 60}, 0), DROPEFFECT_MOVE);

    // Attached to no drag, so it offers no format and returns no handle.
    COleDataObject data;
    EXPECT_FALSE(data.IsDataAvailable(CF_UNICODETEXT));
    EXPECT_EQ(data.GetGlobalData(CF_UNICODETEXT), nullptr);

    target.Revoke();
    // Emptied after Revoke, so a callback from the next attempt would be the only entry.
    target.calls.clear();
    EXPECT_EQ(AfxDropTextForTest(wnd.m_hWnd, u"x", POINT{5, 5}, 0), DROPEFFECT_NONE);
    EXPECT_TRUE(target.calls.empty());
    wnd.DestroyWindow();
}

TEST(ClipCursor, ReportedPositionsStayInsideTheRectangle)
{
    POINT raw{};
    ::GetCursorPos(&raw);
    // a rectangle below and right of the pointer: it is reported at the rectangle's corner
    const RECT box{raw.x + 50, raw.y + 50, raw.x + 100, raw.y + 80};
    ::ClipCursor(&box);
    POINT p{};
    ::GetCursorPos(&p);
    EXPECT_EQ(p.x, raw.x + 50);
    EXPECT_EQ(p.y, raw.y + 50);
    const RECT above{raw.x - 100, raw.y - 80, raw.x - 50, raw.y - 50};
    ::ClipCursor(&above);
    ::GetCursorPos(&p);
    // The right and bottom edges lie outside the rectangle. Its right edge is raw.x - 50, so the
    // last position inside is raw.x - 51.
    EXPECT_EQ(p.x, raw.x - 51);
    EXPECT_EQ(p.y, raw.y - 51);
    ::ClipCursor(nullptr);
    ::GetCursorPos(&p);
    // Lifting the clip brings back the first position: clipping limited what was reported and did
    // not move the pointer.
    EXPECT_EQ(p.x, raw.x);
    EXPECT_EQ(p.y, raw.y);
}
