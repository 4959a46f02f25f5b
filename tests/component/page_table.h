// One table of page requests that both hosts of the component answer: the Linux page host with
// libkavrosp.so over HTTP (same_replies_test.cc) and, under Wine, aspstand with kavrosp.dll
// through the system's script engine (tests/aspstand/aspstand_test.cc). Each host's reply is
// brought to one normal form (what the page wrote, the result, the cookies set, the error
// number) and must equal the case's expected form byte for byte, so the two hosts give the same
// bytes. The cases run in order on one database: the same-day case follows the paid one.
//
// Thread rule: plain data and functions.
#ifndef KAVRO_TESTS_COMPONENT_PAGE_TABLE_H_
#define KAVRO_TESTS_COMPONENT_PAGE_TABLE_H_

#include <functional>
#include <string>
#include <vector>

#include "base/value.h"

namespace page_table {

inline constexpr char kMemberPassword[] = "madeUp-Pw-4711";
inline constexpr char kAddress[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/a.rm";
inline constexpr char kFree[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/free.rm";
inline constexpr char kServerError[] =
    "服务器错误，系统已经记录此错误，管理员会尽快解决，请选择其他地址下载！";
// 张三, percent-encoded as a browser sends it in a cookie.
inline constexpr char kCjkMember[] = "\xE5\xBC\xA0\xE4\xB8\x89";
inline constexpr char kCjkMemberInCookie[] = "%E5%BC%A0%E4%B8%89";

inline std::string RefusalScript(const std::string& message) {
  return "<script language='javascript'>\ralert('" + message + "');\rwindow.close();\r</script>\r";
}

inline std::string LoginScript(const std::string& page, const std::string& id,
                               const std::string& id1) {
  return "<script language='javascript'>\r"
         "alert('您已经断开与服务器的连接，请重新登陆！如果您禁用了cookies，请开启！');\r"
         "window.document.location.href='login1.asp?url=" +
         page + "?id=" + id + "&id1=" + id1 + "';\r</script>\r";
}

inline std::string MemberCookies(const std::string& name) {
  return "movie_username=" + name + "; movie_passwd=" + kMemberPassword;
}

// A reply in normal form: one line per part present, in this order.
inline std::string NormalForm(const std::string& written, const std::string& result,
                              const std::vector<std::pair<std::string, std::string>>& cookies,
                              long error_number) {
  std::string form;
  if (!written.empty()) form += "written:" + written + "\n";
  if (!result.empty()) form += "result:" + result + "\n";
  for (const auto& [name, value] : cookies)
    form.append("cookie:").append(name).append("=").append(value).append("\n");
  if (error_number != 0) form += "error:" + std::to_string(error_number) + "\n";
  return form;
}

struct PageCase {
  std::string name;
  std::string operation;  // realplay, download, mediaplay
  std::string query;
  std::string cookies;   // the Cookie header
  std::string expected;  // NormalForm
};

inline std::vector<PageCase> Cases() {
  using Cookies = std::vector<std::pair<std::string, std::string>>;
  const auto written = [](const std::string& text) { return NormalForm(text, "", {}, 0); };
  const auto served = [](const std::string& address, const Cookies& cookies = {}) {
    return NormalForm("", address, cookies, 0);
  };
  return {
      {"an empty parameter", "download", "id1=1", "", written(RefusalScript("空的参数"))},
      {"an illegal parameter", "download", "id=abc&id1=1", "",
       written(RefusalScript("错误：参数非法"))},
      {"the login script of realplay", "realplay", "id=01&id1=1", "",
       written(LoginScript("realplay.asp", "01", "1"))},
      {"the login script of mediaplay", "mediaplay", "id=1&id1=1", "movie_username=alice",
       written(LoginScript("mediaplay.asp", "1", "1"))},
      {"a free address without login", "download", "id=2&id1=1", "", served(kFree)},
      {"a paid hand-out", "download", "id=1&id1=1", MemberCookies("alice"),
       served(kAddress, {{"movie_usermoney", "90"}})},
      {"the same address again on the same day", "download", "id=1&id1=1", MemberCookies("alice"),
       served(kAddress)},
      {"a subscriber", "mediaplay", "id=1&id1=1", MemberCookies("bob"), served(kAddress)},
      {"a member named in Chinese", "realplay", "id=1&id1=1", MemberCookies(kCjkMemberInCookie),
       served(kAddress, {{"movie_usermoney", "40"}})},
      {"an expired subscriber", "download", "id=1&id1=1", MemberCookies("carol"),
       written(RefusalScript("您的包月会员已经到期了，请续费后观看！"))},
      {"a login that timed out", "download", "id=1&id1=1", MemberCookies("dave"),
       written(RefusalScript("您的登陆已经超时，请重新登陆！"))},
      {"a balance below the price", "download", "id=1&id1=1", MemberCookies("erin"),
       written(RefusalScript("观看此影片需要10点，您的帐户余额不足，请续费后观看！"))},
      {"a free address on a missing server", "download", "id=3&id1=1", "",
       written(RefusalScript(kServerError))},
      // Reading a field of the address row that is not there.
      {"a missing address", "download", "id=99&id1=1", "", NormalForm("", "", {}, 3021)},
  };
}

// The rows the table starts from, written through `exec` (SQL, parameters); `now` is the local
// date-time serial.
using Exec = std::function<void(const std::string&, const std::vector<base::Value>&)>;
inline void AddRows(const Exec& exec, double now) {
  using base::Value;
  exec(
      "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {1, "server1", Value::DateTime(now), "kavro1234567890", "ftpPass1", "1",
       "ftp://files.example.com:21/films"});
  const struct {
    int id;
    const char* file;
    int server;
    int free;
  } addresses[] = {{1, "a.rm", 1, 0}, {2, "free.rm", 1, 1}, {3, "c.rm", 9, 1}};
  for (const auto& a : addresses) {
    exec("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, ?, ?)",
         {a.id, a.file, a.server, a.free});
  }
  exec("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {1, 0, 10});
  const struct {
    std::string name;
    int kind;
    int balance;
    Value subscription_end;
    bool online;
  } members[] = {
      {"alice", 0, 100, Value::Null(), true},   {"bob", 1, 0, Value::DateTime(now + 30), true},
      {kCjkMember, 0, 50, Value::Null(), true}, {"carol", 1, 1000, Value::DateTime(now - 1), true},
      {"dave", 0, 100, Value::Null(), false},   {"erin", 0, 5, Value::Null(), true},
  };
  for (const auto& m : members) {
    exec(
        "INSERT INTO user_main (username, passwd, u_mox, money_num, overtime) "
        "VALUES (?, ?, ?, ?, ?)",
        {m.name, kMemberPassword, m.kind, m.balance, m.subscription_end});
    if (m.online) {
      exec("INSERT INTO online (name1, lasttime, servid) VALUES (?, ?, ?)",
           {m.name, Value::DateTime(now - 1), 0});
    }
  }
}

// What the table leaves in the database: (SQL giving one value "v", expected text).
inline std::vector<std::pair<std::string, std::string>> RowsAfter() {
  return {
      // Charged once, two hand-outs logged.
      {"SELECT money_num AS v FROM user_main WHERE username = 'alice'", "90"},
      {"SELECT COUNT(*) AS v FROM log WHERE username = 'alice'", "2"},
      {"SELECT money_num AS v FROM user_main WHERE username = 'bob'", "0"},
      {"SELECT money_num AS v FROM user_main WHERE username = 'carol'", "1000"},
      {"SELECT money_num AS v FROM user_main WHERE username = 'erin'", "5"},
      {"SELECT COUNT(*) AS v FROM log", "5"},
      {"SELECT neirong AS v FROM errdata", "9号服务器不存在！"},
  };
}

}  // namespace page_table

#endif  // KAVRO_TESTS_COMPONENT_PAGE_TABLE_H_
