// The test face compiled into its resource module reads back whole.
#include "instruments/layoutreader.h"
#include "instruments/tests/bytes.h"
#include "platform/resources/resources.h"
#include "resources/vitest.h"

#include <gtest/gtest.h>

#include <set>

// Ties the test layout to the type table: a type marked readable there needs at least one record
// in the layout, or this test fails with its class name.
TEST(TestLayout, UsesEveryControlTypeTheReaderKnows)
{
    HMODULE module = RegisterInstrumentTestResources();
    ASSERT_NE(module, nullptr);
    HRSRC res = FindResource(module, MAKEINTRESOURCE(10999), MAKEINTRESOURCE(kLayoutResourceType));
    ASSERT_NE(res, nullptr);
    auto bytes = ResourceBytes(module, res);
    LoadArchive la(std::vector<BYTE>(bytes.begin(), bytes.end()));
    LayoutDocument doc;
    // EndRecord shows that reading got to the closing record and did not stop early at a type it
    // has no control for.
    EXPECT_EQ(LoadLayoutDocument(la.ar, doc), LayoutStop::EndRecord);
    EXPECT_TRUE(la.ar.IsBufferEmpty());
    EXPECT_EQ(doc.title, CString(u"Test panel"));
    EXPECT_EQ(doc.width, 700);
    EXPECT_EQ(doc.height, 790);
    EXPECT_EQ(doc.masks[0], 1u);

    std::set<DWORD> used;
    for (auto& r : doc.records)
        if (r.control) used.insert(r.control->GetType());
    for (const HotTypeInfo& t : HotTypeTable()) {
        if (t.readable) {
            EXPECT_TRUE(used.count(t.code)) << t.className;
        }
    }
}
