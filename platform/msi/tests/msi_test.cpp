/*
 * Checks that a well-formed component code gives the unknown state and empties a stale path, and
 * that malformed codes are refused.
 */
#include "platform/msi/msi.h"

#include <gtest/gtest.h>

TEST(Msi, ComponentsWithoutAnInstallationRecordAreUnknown)
{
    std::u16string path = u"stale";
    EXPECT_EQ(MsiLocateComponent(u"{B04014D9-3C7E-4563-8EC8-4CA03F119763}", path), INSTALLSTATE_UNKNOWN);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(MsiGetComponentPath(u"not a code", u"{B04014D9-3C7E-4563-8EC8-4CA03F119763}", path), INSTALLSTATE_INVALIDARG);
    EXPECT_EQ(MsiLocateComponent(u"B04014D9-3C7E-4563-8EC8-4CA03F119763", path), INSTALLSTATE_INVALIDARG);
}
