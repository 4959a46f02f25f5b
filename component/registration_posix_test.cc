#include "component/registration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/com/com.h"
#include "platform/files/profile.h"
#include "tests/support/process.h"

namespace component {
namespace {

constexpr char kClsidText[] = "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}";
constexpr char kLibIdText[] = "{6FF70D99-A1D1-4FD8-A511-41EF031CA356}";
constexpr char kIidText[] = "{F4C2F3FF-5291-4E79-8819-1F669FDF1E86}";

class RegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() + "/registry.ini";
    setenv("KAVRO_REGISTRY", file_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KAVRO_REGISTRY"); }
  std::string Get(const std::string& section, const std::string& key) {
    return platform::GetProfileText(section, key, "<none>", file_, 1024);
  }

  testsupport::TempDir dir_;
  std::string file_;
};

TEST_F(RegistrationTest, WritesTheStandardEntries) {
  ASSERT_EQ(ApplyToRegistry(RegistrationWrites("/opt/kavro/libkavrosp.so"), "register"), S_OK);
  const std::string clsid = std::string("HKEY_CLASSES_ROOT\\CLSID\\") + kClsidText;
  const std::string iface = std::string("HKEY_CLASSES_ROOT\\Interface\\") + kIidText;
  struct Entry {
    std::string section, key, value;
  } entries[] = {
      {"HKEY_CLASSES_ROOT\\zelt.mox\\CLSID", "@", kClsidText},
      {clsid, "@", "mox"},
      {clsid + "\\InprocServer32", "@", "/opt/kavro/libkavrosp.so"},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", "@", "zelt.mox"},
      {clsid + "\\TypeLib", "@", kLibIdText},
      {std::string("HKEY_CLASSES_ROOT\\TypeLib\\") + kLibIdText + "\\1.0", "@", "zelt"},
      {iface, "@", "_mox"},
      {iface + "\\TypeLib", "@", kLibIdText},
      {iface + "\\TypeLib", "Version", "1.0"},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(Get(e.section, e.key), e.value) << e.section << " " << e.key;
  }
}

TEST_F(RegistrationTest, UnregistrationRemovesOurSectionsAndKeepsOthers) {
  testsupport::WriteFile(file_, "[HKEY_CLASSES_ROOT\\other.thing\\CLSID]\r\n@={X}\r\n");
  ASSERT_EQ(ApplyToRegistry(RegistrationWrites("/opt/kavro/libkavrosp.so"), "register"), S_OK);
  ASSERT_EQ(ApplyToRegistry(UnregistrationWrites(), "unregister"), S_OK);
  const std::string text = testsupport::ReadFile(file_);
  EXPECT_EQ(text.find("zelt"), std::string::npos) << text;
  EXPECT_EQ(text.find(kClsidText), std::string::npos) << text;
  EXPECT_EQ(text.find(kIidText), std::string::npos) << text;
  EXPECT_EQ(text.find(kLibIdText), std::string::npos) << text;
  EXPECT_EQ(Get("HKEY_CLASSES_ROOT\\other.thing\\CLSID", "@"), "{X}");
}

TEST_F(RegistrationTest, MissingFolderFailsWithOneLineReason) {
  const std::string missing = dir_.path() + "/no/such/folder/registry.ini";
  setenv("KAVRO_REGISTRY", missing.c_str(), 1);
  testing::internal::CaptureStderr();
  const com::HRESULT hr = ApplyToRegistry(RegistrationWrites("/x.so"), "register zelt.mox");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(err.rfind("kavrosp: ", 0), 0u) << err;
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace
}  // namespace component
