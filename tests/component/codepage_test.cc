// A host whose replies and cookies use a code page other than UTF-8: what goes over the wire is
// in that code page, and the component still sees UTF-8.
#include <gtest/gtest.h>

#include "tests/component/page_host_fixture.h"

namespace kavro_e2e {
namespace {

using base::Value;

class CodePageTest : public PageHostTest {
 protected:
  void SetUp() override {
    PageHostTest::SetUp();
    StartHost("", "codepage=CP936\r\n");
    AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films");
    AddAddress(1, "a.rm", 1, 0);
    AddTitle(1, 10);
  }
};

TEST_F(CodePageTest, RepliesAreInTheCodePage) {
  const Reply reply = Get("/download?id=&id1=1");
  EXPECT_EQ(reply.content_type, "text/html; charset=CP936");
  // "空的参数" in GBK.
  EXPECT_EQ(reply.body,
            "<script language='javascript'>\ralert('\xBF\xD5\xB5\xC4\xB2\xCE\xCA\xFD');"
            "\rwindow.close();\r</script>\r");
}

TEST_F(CodePageTest, CookieValuesAreDecodedFromTheCodePage) {
  AddMember("\xE5\xBC\xA0\xE4\xB8\x89", 0, 100, Value::Null());  // 张三, stored in UTF-8
  const Reply reply =
      Get("/download?id=1&id1=1",
          std::string("movie_username=%D5%C5%C8%FD; movie_passwd=") + kMemberPassword);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "text/plain; charset=CP936");
  EXPECT_EQ(reply.body, "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm");
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), "\xE5\xBC\xA0\xE4\xB8\x89");
}

}  // namespace
}  // namespace kavro_e2e
