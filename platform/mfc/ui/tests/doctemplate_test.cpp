// The application's document templates at the end of the process.
#include "platform/mfc/ui/app.h"
#include "platform/mfc/ui/doctemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void AddATemplateAndExit()
{
    AfxAddDocTemplate(new CSingleDocTemplate(0, nullptr, nullptr, nullptr));
    std::exit(0);
}

// The static application object was made before the first template, so it is destroyed after
// everything the templates' code made on the way; its destructor empties the template list.
TEST(DocManager, TemplatesGoWithAStaticApplicationAtTheProcessEnd)
{
    ASSERT_NE(AfxGetApp(), nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AddATemplateAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
