/*
 * Checks the two-step class lookup against small registry files in temporary directories, and the
 * choice of the registry path from the environment. The environment is shared by the whole
 * process, so the last test puts KAVRO_REGISTRY back as it found it.
 */
#include "pagehost/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/error.h"
#include "tests/support/process.h"

namespace pagehost {
namespace {

constexpr char kClsid[] = "{5B2C61A0-7E11-4C3A-9D40-1F6E2B8A0C31}";

TEST(FindInprocServer, FollowsProgIdToTheLibrary) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/registry.ini";
  testsupport::WriteFile(path, std::string("[HKEY_CLASSES_ROOT\\zelt.mox\\CLSID]\r\n@=") + kClsid +
                                   "\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + kClsid +
                                   "\\InprocServer32]\r\n@=/opt/kavro/libkavrosp.so\r\n"
                                   "ThreadingModel=Apartment\r\n");
  const ClassLocation location = FindInprocServer("zelt.mox", path);
  EXPECT_EQ(location.clsid, kClsid);
  EXPECT_EQ(location.library, "/opt/kavro/libkavrosp.so");
}

TEST(FindInprocServer, UnregisteredClassCannotBeCreated) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/registry.ini";
  // Holds only the first step: the CLSID is found but its InprocServer32 section is not, so the
  // second throw is reached. The empty file stops at the first.
  const std::string progid_only =
      std::string("[HKEY_CLASSES_ROOT\\zelt.mox\\CLSID]\r\n@=") + kClsid + "\r\n";
  for (const std::string& content : {std::string(), progid_only}) {
    testsupport::WriteFile(path, content);
    try {
      FindInprocServer("zelt.mox", path);
      // Reached only if nothing was thrown.
      FAIL();
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), kCannotCreateObject);
    }
  }
  EXPECT_THROW(FindInprocServer("zelt.mox", dir.path() + "/missing.ini"), base::Error);
}

TEST(RegistryFile, ComesFromTheEnvironment) {
  const char* saved = getenv("KAVRO_REGISTRY");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards saved is
  // only compared with null.
  const std::string restore = saved != nullptr ? saved : "";
  setenv("KAVRO_REGISTRY", "/tmp/elsewhere.ini", 1);
  EXPECT_EQ(RegistryFile(), "/tmp/elsewhere.ini");
  unsetenv("KAVRO_REGISTRY");
  EXPECT_EQ(RegistryFile(), "/etc/kavro/registry.ini");
  if (saved != nullptr) setenv("KAVRO_REGISTRY", restore.c_str(), 1);
}

}  // namespace
}  // namespace pagehost
