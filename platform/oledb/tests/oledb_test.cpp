#include "platform/oledb/oledb.h"
#include <gtest/gtest.h>
TEST(OleDb, Placeholder) {}
