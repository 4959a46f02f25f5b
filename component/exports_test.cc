// The built library as a host sees it: loaded with dlopen, reached only through its four entry
// points.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_call.h"
#include "platform/com/registry_file.h"
#include "platform/files/profile.h"
#include "tests/support/process.h"

namespace {

constexpr char kClsidText[] = "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}";

// Reads the dynamic symbol table through nm. A line such as "0000000000001130 T DllCanUnloadNow"
// yields type T and the name; the skipped address does not count, so a full match returns 2. When
// nm cannot be started the set is empty, which the comparison in the test reports as a failure.
std::set<std::string> ExportedSymbols(const std::string& library) {
  std::set<std::string> symbols;
  FILE* nm = popen(("nm -D --defined-only " + library).c_str(), "r");
  if (nm == nullptr) return symbols;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    char type = 0;
    char name[400];
    // Code, data and zero-initialized data, then the weak and unique kinds that C++ templates and
    // inline functions produce, so a leaked C++ symbol shows up too.
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 &&
        (type == 'T' || type == 'D' || type == 'B' || type == 'W' || type == 'V' || type == 'u')) {
      symbols.insert(name);
    }
  }
  pclose(nm);
  return symbols;
}

class ExportsTest : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every function reference at load, so a missing one fails here and not in
    // the middle of a test; RTLD_LOCAL keeps the library's symbols from resolving those of others.
    handle_ = dlopen(KAVROSP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, so the handle may still be null.
    if (handle_ != nullptr) dlclose(handle_);
    unsetenv("KAVRO_REGISTRY");
  }
  template <typename Fn>
  Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(ExportsTest, ExportsTheFourEntryPointsAndNothingElse) {
  EXPECT_EQ(ExportedSymbols(KAVROSP_PATH),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                   "DllUnregisterServer"}));
}

TEST_F(ExportsTest, RegistersItsOwnPathAndCreatesObjectsAcrossTheBoundary) {
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/registry.ini";
  // Must be set before DllRegisterServer runs: it directs the registration into a file of the
  // temporary folder, which the test then reads back.
  setenv("KAVRO_REGISTRY", file.c_str(), 1);
  ASSERT_EQ(Entry<com::DllRegisterServerFn>("DllRegisterServer")(), S_OK);
  const std::string clsid_text =
      platform::GetProfileText("HKEY_CLASSES_ROOT\\zelt.mox\\CLSID", "@", "", file);
  EXPECT_EQ(clsid_text, kClsidText);
  const std::string path = platform::GetProfileText(
      std::string("HKEY_CLASSES_ROOT\\CLSID\\") + kClsidText + "\\InprocServer32", "@", "", file,
      4096);
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  EXPECT_TRUE(std::filesystem::equivalent(path, KAVROSP_PATH)) << path;

  // The class is asked for by the id read from the registry, the way a client gets from the
  // program name to the class.
  const std::optional<com::CLSID> clsid = com::ParseGuid(clsid_text);
  ASSERT_TRUE(clsid);
  com::Ptr<com::IClassFactory> factory;
  ASSERT_EQ(Entry<com::DllGetClassObjectFn>("DllGetClassObject")(
                *clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())),
            S_OK);
  auto can_unload = Entry<com::DllCanUnloadNowFn>("DllCanUnloadNow");
  {
    // The inner scope ends the object's reference before the last unload check; while the object
    // lives the answer has to be S_FALSE.
    com::Ptr<com::IDispatch> object;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive())),
        S_OK);
    EXPECT_EQ(can_unload(), S_FALSE);
    // An error raised inside the library arrives with its number and description.
    try {
      // No page was started on this object, so the operation finds no page object to work with.
      com::CallMethod(object.get(), "DOWNLOAD");
      FAIL() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 91);
      EXPECT_NE(e.description().find("not set"), std::string::npos);
    }
  }
  // The object is already gone, and the factory reference is the last thing held; S_OK is due only
  // after this.
  factory.Reset();
  EXPECT_EQ(can_unload(), S_OK);

  ASSERT_EQ(Entry<com::DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
  // The default "<gone>" comes back only when the key is absent, which tells a removed entry from
  // an empty one.
  EXPECT_EQ(platform::GetProfileText("HKEY_CLASSES_ROOT\\zelt.mox\\CLSID", "@", "<gone>", file),
            "<gone>");
}

// Failure must reach the caller both as a failing HRESULT and as a message on stderr that names
// the file.
TEST_F(ExportsTest, RegistrationIntoAMissingFolderFails) {
  setenv("KAVRO_REGISTRY", "/nonexistent-kavro-folder/registry.ini", 1);
  testing::internal::CaptureStderr();
  const com::HRESULT hr = Entry<com::DllRegisterServerFn>("DllRegisterServer")();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(err.find("/nonexistent-kavro-folder/registry.ini"), std::string::npos) << err;
}

}  // namespace
