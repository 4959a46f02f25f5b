/*
 * Checks that a braced GUID lands in the right fields in either letter case, and that near misses
 * are refused.
 */
#include "pagehost/guid_text.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

TEST(ParseGuid, ReadsTheRegistryForm) {
  const auto guid = ParseGuid("{00020400-0000-0000-c000-000000000046}");
  ASSERT_TRUE(guid);
  EXPECT_TRUE(*guid == com::IID_IDispatch);
  const auto mixed = ParseGuid("{A1b2C3d4-E5F6-0718-293A-4B5C6D7E8F90}");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->Data1, 0xA1B2C3D4u);
  EXPECT_EQ(mixed->Data2, 0xE5F6u);
  EXPECT_EQ(mixed->Data3, 0x0718u);
  // The group "293A" supplies the first two bytes of Data4, and the last pair of the text supplies
  // the eighth.
  EXPECT_EQ(mixed->Data4[0], 0x29);
  EXPECT_EQ(mixed->Data4[7], 0x90);
}

TEST(ParseGuid, RefusesOtherForms) {
  // In order: empty, no braces, one digit short, a "+" where a dash belongs, and a "G" among the
  // digits.
  for (const char* text :
       {"", "00020400-0000-0000-C000-000000000046", "{00020400-0000-0000-C000-00000000004}",
        "{00020400+0000-0000-C000-000000000046}", "{0002040G-0000-0000-C000-000000000046}"}) {
    EXPECT_FALSE(ParseGuid(text)) << text;
  }
}

}  // namespace
}  // namespace pagehost
