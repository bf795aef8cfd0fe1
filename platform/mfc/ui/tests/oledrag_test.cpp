// Drag and drop as a source: what is offered, and that nothing waits when there is no drag.
#include "platform/mfc/ui/oledrag.h"

#include "platform/mfc/ui/user.h"
#include "platform/win32/kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

HGLOBAL Block(const void* data, size_t bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(h), data, bytes);
    GlobalUnlock(h);
    return h;
}

class OleDragTest : public ::testing::Test
{
protected:
    void TearDown() override { AfxSetDragDropHook(nullptr); }
};

TEST_F(OleDragTest, TextsAreOfferedAsUtf8AndInTheAnsiPageUpToTheirTerminators)
{
    COleDataSource source;
    const char16_t unicode[] = u"5 \u00B5A\0tail";
    EXPECT_TRUE(source.CacheGlobalData(CF_UNICODETEXT, Block(unicode, sizeof(unicode))));
    const char ansi[] = "5 \xB5" "A\0tail";
    EXPECT_TRUE(source.CacheGlobalData(CF_TEXT, Block(ansi, sizeof(ansi))));
    EXPECT_FALSE(source.CacheGlobalData(CF_BITMAP, Block("x", 1)));

    DragOffer seen;
    AfxSetDragDropHook([&](const DragOffer& o) {
        seen = o;
        return DROPEFFECT_COPY | DROPEFFECT_MOVE;
    });
    // the answer is held to what was allowed
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_COPY);
    EXPECT_EQ(seen.allowed, DROPEFFECT_COPY);
    ASSERT_EQ(seen.formats.size(), 2u);
    EXPECT_EQ(seen.formats[0].first, "text/plain");
    EXPECT_EQ(std::string(seen.formats[0].second.begin(), seen.formats[0].second.end()), "5 \xC2\xB5" "A");
    EXPECT_EQ(seen.formats[1].first, "text/plain;charset=windows-1252");
    EXPECT_EQ(std::string(seen.formats[1].second.begin(), seen.formats[1].second.end()), "5 \xB5" "A");

    source.Empty();
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_NONE);
}

TEST_F(OleDragTest, WithoutAHeldButtonTheDragEndsAtOnce)
{
    // no hook: the real drag waits only while the left button is down
    ::ReleaseCapture();
    const DWORD start = win32::GetTickCount();
    EXPECT_EQ(AfxDragTextCopy(u"12.5"), DROPEFFECT_NONE);
    EXPECT_LT(win32::GetTickCount() - start, 1000u);
}

}  // namespace
