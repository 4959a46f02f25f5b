/*
 * Checks the GUID text form, the choice of registry path and the lookup from ProgID to library.
 * The lookups run against an in-memory map handed in as the reader, so no registry file is
 * touched. The path test changes the process environment and puts it back before it ends.
 */
#include "platform/com/registry_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <map>
#include <string>

#include "base/error.h"
#include "platform/com/com_call.h"
#include "tests/support/process.h"

namespace com {
namespace {

// Data2 has a leading zero, so text written without padding would fail the comparison.
constexpr GUID kClass = {
    0x8C6F07B8, 0x01F6, 0x45F1, {0xA2, 0xC5, 0xE7, 0x80, 0xE3, 0xCA, 0xA3, 0xFE}};

TEST(GuidText, RoundTripsInTheRegistryForm) {
  EXPECT_EQ(GuidText(kClass), "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}");
  const std::optional<GUID> lower = ParseGuid("{8c6f07b8-01f6-45f1-a2c5-e780e3caa3fe}");
  ASSERT_TRUE(lower);
  EXPECT_TRUE(*lower == kClass);
  const std::optional<GUID> dispatch = ParseGuid("{00020400-0000-0000-c000-000000000046}");
  ASSERT_TRUE(dispatch);
  EXPECT_TRUE(*dispatch == IID_IDispatch);
  // The bytes all differ, so one put in the wrong place or order would show.
  const std::optional<GUID> mixed = ParseGuid("{A1b2C3d4-E5F6-0718-293A-4B5C6D7E8F90}");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->Data1, 0xA1B2C3D4u);
  EXPECT_EQ(mixed->Data2, 0xE5F6u);
  EXPECT_EQ(mixed->Data3, 0x0718u);
  EXPECT_EQ(mixed->Data4[0], 0x29);
  EXPECT_EQ(mixed->Data4[7], 0x90);
}

TEST(GuidText, RefusesOtherForms) {
  // The empty, unbraced and one-digit-short texts fail on length; the others have the right length
  // and fail on a character, either a non-hex digit or a wrong separator.
  for (const char* text :
       {"", "8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE", "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FG}",
        "{8C6F07B8x01F6-45F1-A2C5-E780E3CAA3FE}", "{00020400-0000-0000-C000-00000000004}",
        "{00020400+0000-0000-C000-000000000046}", "{0002040G-0000-0000-C000-000000000046}"}) {
    EXPECT_FALSE(ParseGuid(text)) << text;
  }
}

TEST(RegistryFile, ComesFromTheEnvironment) {
  const char* saved = std::getenv("KAVRO_REGISTRY");
  // Copied before the first change, because changing the environment may invalidate the pointer
  // from getenv; after this, `saved` only tells whether the variable was set.
  const std::string restore = saved != nullptr ? saved : "";
  testsupport::SetEnv("KAVRO_REGISTRY", "/tmp/elsewhere.ini");
  EXPECT_EQ(RegistryFile(), "/tmp/elsewhere.ini");
  testsupport::SetEnv("KAVRO_REGISTRY", "");
  EXPECT_EQ(RegistryFile(), "/etc/kavro/registry.ini");
  testsupport::UnsetEnv("KAVRO_REGISTRY");
  EXPECT_EQ(RegistryFile(), "/etc/kavro/registry.ini");
  // When it was unset at the start, the removal above has already restored that.
  if (saved != nullptr) testsupport::SetEnv("KAVRO_REGISTRY", restore);
}

// A registry whose keys are the entries of a map, as the host reads the file's sections.
ReadDefaultValue Registry(const std::map<std::string, std::string>& keys) {
  // The map is captured by copy, since callers pass temporaries that are gone before later calls
  // of the returned function.
  return [keys](const std::string& key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
}

constexpr char kProgIdKey[] = "HKEY_CLASSES_ROOT\\zelt.mox\\CLSID";
constexpr char kInprocKey[] =
    "HKEY_CLASSES_ROOT\\CLSID\\{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}\\InprocServer32";

TEST(FindInprocServer, FollowsProgIdToTheLibrary) {
  EXPECT_EQ(ProgIdClassKey("zelt.mox"), kProgIdKey);
  EXPECT_EQ(InprocServerKey(kClass), kInprocKey);
  // The class id as some other writer may have spelt it: in lower case.
  const InprocServer server =
      FindInprocServer("zelt.mox",
                       Registry({{kProgIdKey, "{8c6f07b8-01f6-45f1-a2c5-e780e3caa3fe}"},
                                 {kInprocKey, "/opt/kavro/libkavrosp.so"}}),
                       "registry.ini");
  // The match is exact in the map, so the library is found only if the lower-case id was rewritten
  // in upper case for the second key.
  EXPECT_TRUE(server.clsid == kClass);
  EXPECT_EQ(server.library, "/opt/kavro/libkavrosp.so");
}

TEST(FindInprocServer, UnregisteredClassCannotBeCreated) {
  // Each case stops the lookup at a different check. The malformed id comes with a server entry,
  // yet the lookup must fail at the parse, before that entry is read.
  const struct {
    std::map<std::string, std::string> keys;
    const char* reason;
  } cases[] = {
      {{}, "class zelt.mox is not registered in registry.ini"},
      {{{kProgIdKey, "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}"}}, "has no in-process server"},
      {{{kProgIdKey, "8C6F07B8"}, {kInprocKey, "/x.so"}}, "malformed class id for zelt.mox"},
  };
  for (const auto& c : cases) {
    try {
      FindInprocServer("zelt.mox", Registry(c.keys), "registry.ini");
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.reason;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), kCannotCreateObject);
      // A part of the description is enough, as the whole may also hold the class id and the
      // registry's name.
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace com
