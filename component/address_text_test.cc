#include "component/address_text.h"

#include <gtest/gtest.h>

namespace component {
namespace {

TEST(AddressTextTest, SplicesCredentialsAfterTheSchemeSlashes) {
  struct Case {
    std::string base;
    base::Value name, password;
    std::string want;
  } cases[] = {
      // The worked example: port and path survive, the slash comes before the splice.
      {WithTrailingSlash("ftp://host:21/films"), "kavro1234567890", "pw",
       "ftp://kavro1234567890:pw@host:21/films/"},
      {"rtsp://media.example.com/", "user", "9876543210",
       "rtsp://user:9876543210@media.example.com/"},
      // No colon at all: after the second character.
      {"hostpath/", "a", "b", "hoa:b@stpath/"},
      // Null parts join as empty text.
      {"ftp://h/", base::Value::Null(), base::Value::Null(), "ftp://:@h/"},
      // Characters, not bytes, are counted before the colon.
      {"影片://h/", "a", "b", "影片://a:b@h/"},
      // Shorter than the cut: the credentials go at the end.
      {"a:", "u", "p", "a:u:p@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpliceCredentials(c.base, c.name, c.password), c.want) << c.base;
  }
}

TEST(AddressTextTest, TrailingSlashOnlyWhenMissing) {
  EXPECT_EQ(WithTrailingSlash("ftp://h/x"), "ftp://h/x/");
  EXPECT_EQ(WithTrailingSlash("ftp://h/x/"), "ftp://h/x/");
  EXPECT_EQ(WithTrailingSlash(""), "/");
}

TEST(AddressTextTest, CredentialSwitch) {
  EXPECT_FALSE(CredentialsWanted(base::Value::Null()));
  EXPECT_FALSE(CredentialsWanted(base::Value("")));
  EXPECT_FALSE(CredentialsWanted(base::Value()));
  EXPECT_TRUE(CredentialsWanted(base::Value("1")));
  EXPECT_TRUE(CredentialsWanted(base::Value(int32_t{0})));
}

}  // namespace
}  // namespace component
