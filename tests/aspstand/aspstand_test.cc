// kavrosp.dll under Wine, driven as IIS drives it: registered with regsvr32 into the prefix's
// registry, created by ASP pages (VBScript) through aspstand.exe, and answering every case of the
// table that the Linux page host answers (tests/component/page_table.h) with the same bytes, on
// the test's backend through odbc32.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "component/ids.h"
#include "platform/clock.h"
#include "platform/com/com_call.h"
#include "platform/com/registry_file.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/component/page_table.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

using base::Value;
using testsupport::Backend;

// "Z:\a\b" for the Unix path "/a/b".
std::string WinePath(std::string unix_path) {
  for (char& c : unix_path) {
    if (c == '/') c = '\\';
  }
  // Wine maps drive Z: to the Unix root, so the path must be absolute: "/a/b" becomes "Z:\a\b".
  return "Z:" + unix_path;
}

// Registration and the registry check both take the path from here. InprocServer32 is compared
// with this text exactly, so both must use the same spelling.
const std::string& DllPath() {
  static const std::string path = WinePath(KAVROSP_PATH);
  return path;
}

// Gives regsvr32's exit status, 0 on success. Callers pass /s, because without it regsvr32 shows a
// message box that nobody would close.
int RunRegsvr32(const std::vector<std::string>& flags) {
  std::vector<std::string> args = flags;
  args.push_back(DllPath());
  testsupport::Child regsvr32("C:\\windows\\system32\\regsvr32.exe", args);
  return regsvr32.Wait(std::chrono::seconds(60));
}

// Undoes Hex of aspstand: "4f4b" gives the bytes 0x4f and 0x4b, "OK". A lone "-" stands for no
// bytes, so that an empty field is still a word that >> can read.
std::string FromHex(const std::string& hex) {
  if (hex == "-") return "";
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// One block of aspstand's output.
struct Block {
  std::string written;
  std::vector<std::pair<std::string, std::string>> cookies;
  std::string result_kind;
  std::string result;
  // Stays 0 when the block has no error line, which is how the tests tell a page without an error.
  long error_number = 0;
  std::string error_description;
  std::string script_error;
  int objects = 0;
  std::map<std::string, int> tally;  // a run of several pages

  // The text that is compared with the table. It leaves out the result kind, the error
  // description, the script error and the object count, so a test that cares about those must
  // check them itself.
  std::string NormalForm() const {
    return page_table::NormalForm(written, result, cookies, error_number);
  }
};

// Reads the output word by word, so a carriage return at a line's end is skipped as white space.
// Keys without a branch, such as "ended" and "end", are passed over, and a line that is absent
// leaves its field at the default.
Block ParseBlock(const std::string& output) {
  Block block;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "written") {
      std::string hex;
      words >> hex;
      block.written = FromHex(hex);
    } else if (key == "cookie") {
      std::string name, hex;
      words >> name >> hex;
      // Appended in the order printed, which is the order in which the page first set the cookies.
      block.cookies.emplace_back(name, FromHex(hex));
    } else if (key == "result") {
      std::string hex;
      words >> block.result_kind >> hex;
      block.result = FromHex(hex);
    } else if (key == "error") {
      std::string hex;
      words >> block.error_number >> hex;
      block.error_description = FromHex(hex);
    } else if (key == "script-error") {
      std::string hex;
      words >> hex;
      block.script_error = FromHex(hex);
    } else if (key == "objects") {
      words >> block.objects;
    } else if (key == "pages") {
      std::string name = key;
      // The line alternates names and numbers, and its key is already the first name. "pages 1000
      // results 1000" stores 1000 under "pages", reads "results" as the next name and stores 1000
      // under that. After the last number no name is left, so the next read of a number fails and
      // ends the loop.
      for (int value = 0; words >> value;) {
        block.tally[name] = value;
        words >> name;
      }
    }
  }
  return block;
}

// The DLL is registered once for the suite, while each test gets its own folder, a reset database
// and a connection of its own. A test that unregisters the DLL must register it again before it
// ends, or later tests find no class.
class AspStandTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RunRegsvr32({"/s"}), 0); }

  void SetUp() override {
    // The folder comes first because the database is reset with its path, and the connection is
    // opened only after the reset.
    folder_ = std::make_unique<testsupport::TempDir>();
    testsupport::ResetCentralDatabase(backend_, folder_->path());
    db_ = std::make_unique<stores::Connection>(MovieConn());
  }

  void TearDown() override {
    // The connection is null when SetUp threw before making it; TearDown runs in that case too.
    if (db_) db_->Close();
  }

  // The test's own connection and the page's movie_conn variable both use this string, so each
  // sees the rows the other writes. "Timeout" is appended without a separator, so the SQLite
  // string before it must end with one.
  std::string MovieConn() const {
    if (backend_ == Backend::kPg) return testsupport::CentralConnectionString(Backend::kPg);
    return testsupport::SqliteConnectionString(folder_->path() + "/zumeo") + "Timeout=30000;";
  }

  void Exec(const std::string& sql, const std::vector<Value>& params = {}) {
    db_->Execute(sql, params);
  }
  // The query must name its column v. A query without rows gives a default Value. The field is
  // read before the row set is closed.
  Value Scalar(const std::string& sql) {
    stores::RowSet rows(*db_, sql, {}, stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    Value value = rows.Eof() ? Value() : rows.Field("v");
    rows.Close();
    return value;
  }

  // Runs aspstand with the request lines `request` (besides the application's variables) and
  // gives its block; `extra` lines go into the request file as they are.
  Block Run(const std::string& request, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const std::string file = folder_->path() + "\\request.txt";
    // The application variables come before the request's lines. aspstand assigns them in order,
    // so a request that repeats one of these keys replaces its value.
    testsupport::WriteFile(
        file, "app.movie_conn=" + MovieConn() + "\napp.database_timeout=30\n" + request);
    testsupport::Child stand(WinePath(KAVRO_ASPSTAND_PATH), {file});
    const int status = stand.Wait(timeout);
    const std::string out = stand.Stdout();
    // Not fatal: gtest allows fatal checks only in functions that return void, and the caller can
    // still compare whatever was printed.
    EXPECT_EQ(status, 0) << stand.Stderr();
    EXPECT_EQ(out.find(testsupport::CentralPassword(backend_)), std::string::npos);
    EXPECT_EQ(out.find(page_table::kMemberPassword), std::string::npos);
    return ParseBlock(out);
  }

  Block RunCase(const page_table::PageCase& c) {
    // aspstand splits a line at its first '=', so "query=id=2&id1=1" gives the key "query" and the
    // value "id=2&id1=1" without escaping.
    return Run("page=" + c.operation + "\nquery=" + c.query + "\ncookies=" + c.cookies + "\n");
  }

  // A script has several lines and a request value only one, so the script goes into a file and
  // the request names that file.
  std::string ScriptFile(const std::string& script) {
    const std::string file = folder_->path() + "\\page.vbs";
    testsupport::WriteFile(file, script);
    return file;
  }

  const Backend backend_ = testsupport::CurrentBackend();
  // Declared before the connection and so destroyed after it: the folder outlives the connection
  // to a database inside it.
  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<stores::Connection> db_;
};

TEST_F(AspStandTest, TheTableOfRequestsGivesTheRepliesOfTheLinuxPageHost) {
  page_table::AddRows(
      [this](const std::string& sql, const std::vector<Value>& params) { Exec(sql, params); },
      platform::LocalNow());
  // The cases run in the table's order on one database without a reset in between, so their
  // effects add up. RowsAfter holds the state after the last case, and adding or moving a case can
  // change it.
  for (const page_table::PageCase& c : page_table::Cases()) {
    SCOPED_TRACE(c.name);
    const Block block = RunCase(c);
    EXPECT_EQ(block.NormalForm(), c.expected);
    EXPECT_EQ(block.script_error, "");
    // The default page creates one object, so any other count means that creation failed or ran
    // twice.
    EXPECT_EQ(block.objects, 1);
    // An error reaches the page's Err object with its number and its description.
    if (block.error_number != 0) {
      EXPECT_NE(block.error_description, "");
    }
  }
  for (const auto& [sql, expected] : page_table::RowsAfter()) {
    EXPECT_EQ(Scalar(sql).ToText(), expected) << sql;
  }
}

TEST_F(AspStandTest, RequestTextInTheSitesCodePageIsReadAsThatText) {
  page_table::AddRows(
      [this](const std::string& sql, const std::vector<Value>& params) { Exec(sql, params); },
      platform::LocalNow());
  // 张三 in GBK, as a browser of a site in code page 936 sends it.
  const Block block =
      Run("codepage=CP936\npage=download\nquery=id=1&id1=1\ncookies=movie_username=%D5%C5%C8%FD; "
          "movie_passwd=" +
          std::string(page_table::kMemberPassword) + "\n");
  EXPECT_EQ(block.NormalForm(),
            page_table::NormalForm("", page_table::kAddress, {{"movie_usermoney", "40"}}, 0));
  // The reply alone would not show how the name was decoded; the logged row does, since it must
  // equal the member's name as Unicode text.
  EXPECT_EQ(Scalar("SELECT username AS v FROM log").ToText(), page_table::kCjkMember);
}

TEST_F(AspStandTest, TwoObjectsOnOnePageShareOneBinding) {
  page_table::AddRows(
      [this](const std::string& sql, const std::vector<Value>& params) { Exec(sql, params); },
      platform::LocalNow());
  // The second object's onendpage empties the binding of the thread, which the first one uses.
  const std::string script =
      "Set o1 = Server.CreateObject(\"zelt.mox\")\r\n"
      "Set o2 = Server.CreateObject(\"zelt.mox\")\r\n"
      "a = o1.download()\r\n"
      "b = o2.download()\r\n"
      "o2.onendpage\r\n"
      "On Error Resume Next\r\n"
      "c = o1.download()\r\n"
      "Stand.Result a & \"|\" & b & \"|\" & Err.Number\r\n";
  const Block block = Run("query=id=2&id1=1\nscript=" + ScriptFile(script) + "\n");
  // The script turns on error handling only after its first two calls, so a failure in either of
  // them stops it and shows up here.
  EXPECT_EQ(block.script_error, "");
  EXPECT_EQ(block.objects, 2);
  // The first two calls give the free address. The third fails with 91 in the script's Err, since
  // the binding is gone.
  EXPECT_EQ(block.result, std::string(page_table::kFree) + "|" + page_table::kFree + "|91");
  // The two successful calls leave a row each, and the failed third call leaves none.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM log").ToText(), "2");
}

TEST_F(AspStandTest, AThousandPagesOnFourApartmentThreadsLoseNoCount) {
  page_table::AddRows(
      [this](const std::string& sql, const std::vector<Value>& params) { Exec(sql, params); },
      platform::LocalNow());
  // Every page moves the title's view counter and logs its hand-out; none may be lost. The run
  // ends only when its four threads have ended.
  const Block block = Run("query=id=2&id1=1\npages=1000\nthreads=4\n", std::chrono::seconds(240));
  // The pages are split as 1000 / 4 = 250 a thread. at() throws when the tally line is absent, so
  // a run that printed none fails here and is not read as zeros.
  EXPECT_EQ(block.tally.at("pages"), 1000);
  EXPECT_EQ(block.tally.at("results"), 1000);
  EXPECT_EQ(block.tally.at("errors"), 0);
  EXPECT_EQ(block.tally.at("script-errors"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM log").ToText(), "1000");
  // Counter and log must agree. If two threads read the same count and both wrote it back plus
  // one, a step would be lost and the total would stay below 1000.
  EXPECT_EQ(Scalar("SELECT num1 AS v FROM ziliao WHERE id = 1").ToText(), "1000");
}

// A key of HKEY_CLASSES_ROOT and one of its values ("" for the default), or nullopt.
std::optional<std::wstring> RegistryValue(const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  wchar_t value[1024] = {};
  // Holds back one character of the zeroed buffer, 2048 - 2 = 2046 bytes, so that a value stored
  // without its terminator still ends. A longer value makes the query fail and is reported as "(no
  // value)".
  DWORD bytes = sizeof value - sizeof(wchar_t);
  const LSTATUS status = RegQueryValueExW(handle, name.empty() ? nullptr : name.c_str(), nullptr,
                                          nullptr, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(handle);
  // The key exists but this value could not be read. That differs from nullopt, which means that
  // the key could not be opened.
  if (status != ERROR_SUCCESS) return std::wstring(L"(no value)");
  return std::wstring(value);
}

TEST_F(AspStandTest, RegistrationWritesTheStandardKeysAndUnregistrationRemovesThem) {
  const std::wstring clsid = base::WideFromUtf8(com::GuidText(component::kClsidMox));
  const std::wstring libid = base::WideFromUtf8(com::GuidText(component::kLibId));
  const std::wstring iid = base::WideFromUtf8(com::GuidText(component::kIidMox));
  const std::wstring dll = base::WideFromUtf8(DllPath());
  const struct {
    std::wstring key;
    std::wstring name;
    std::wstring value;  // empty: the key must be there, whatever its value
  } keys[] = {
      {L"zelt.mox\\CLSID", L"", clsid},
      {L"CLSID\\" + clsid, L"", L"mox"},
      {L"CLSID\\" + clsid + L"\\InprocServer32", L"", dll},
      {L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {L"CLSID\\" + clsid + L"\\ProgID", L"", L"zelt.mox"},
      {L"CLSID\\" + clsid + L"\\TypeLib", L"", libid},
      {L"TypeLib\\" + libid + L"\\1.0", L"", L"zelt"},
      {L"TypeLib\\" + libid + L"\\1.0\\0\\win64", L"", L""},
      {L"Interface\\" + iid, L"", L"_mox"},
      {L"Interface\\" + iid + L"\\TypeLib", L"", libid},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(base::Utf8FromWide(k.key + L" " + k.name));
    const std::optional<std::wstring> value = RegistryValue(k.key, k.name);
    // Fatal, because the next check dereferences the value.
    ASSERT_TRUE(value.has_value());
    if (!k.value.empty()) {
      EXPECT_EQ(*value, k.value);
    }
  }

  ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0);
  for (const std::wstring& key : {std::wstring(L"zelt.mox"), L"CLSID\\" + clsid,
                                  L"TypeLib\\" + libid, L"Interface\\" + iid}) {
    // Checking the top keys is enough, since a registry key cannot exist without its parent. The
    // checks from here to the new registration are not fatal: returning early would leave the
    // class unregistered for later tests.
    EXPECT_FALSE(RegistryValue(key, L"").has_value()) << base::Utf8FromWide(key);
  }
  // A page can no longer create the class.
  const Block gone = Run("page=download\nquery=id=2&id1=1\n");
  // 429 is what CreateObject raises for a class it cannot create; the default page passes it on
  // through Stand.Error.
  EXPECT_EQ(gone.error_number, 429);
  EXPECT_EQ(gone.objects, 0);
  // Unregistering what is not there is no failure; registering again serves pages again.
  EXPECT_EQ(RunRegsvr32({"/u", "/s"}), 0);
  ASSERT_EQ(RunRegsvr32({"/s"}), 0);
  EXPECT_EQ(Run("page=download\nquery=id=1\n").NormalForm(),
            page_table::NormalForm(page_table::RefusalScript("空的参数"), "", {}, 0));
}

}  // namespace
