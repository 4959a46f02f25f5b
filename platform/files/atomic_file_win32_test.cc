// Durable replacement on Windows: attributes and access lists kept, protection respected, a
// writer that dies at each step.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/atomic_file_fault.h"
#include "platform/files/profile.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::PathOf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::wstring Wide(const std::string& path) { return base::WideFromUtf8(path); }

// The errno of a replacement that failed; 0 when it succeeded.
long ReplaceNumber(const std::string& path, std::string_view bytes) {
  const std::optional<base::Error> failure = TryReplaceFile(path, bytes);
  return failure ? failure->number() : 0;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) {
    names.insert(base::Utf8FromWide(entry.path().filename().wstring()));
  }
  return names;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

// The file's access list in the system's own notation, or "" when it cannot be read.
std::string AccessListOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  wchar_t* text = nullptr;
  std::string result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    result = base::Utf8FromWide(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

bool SetAccessList(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
  std::wstring wide = Wide(path);
  const bool set =
      SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

TEST(AtomicFileTest, ReplacesAndKeepsTheAttributes) {
  TempDir dir;
  const std::string file = dir.path() + "\\a.ini";
  WriteFile(file, "old");
  constexpr DWORD kWanted =
      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  ASSERT_TRUE(SetFileAttributesW(Wide(file).c_str(), kWanted));
  // What the file system keeps of them (under Wine on a Linux file system, the archive bit only).
  const DWORD kKept = AttributesOf(file) & kWanted;
  if ((kKept & ~FILE_ATTRIBUTE_ARCHIVE) == 0) {
    GTEST_SKIP() << "the file system keeps no attributes but the archive bit here";
  }
  if (testsupport::UnderWine()) {
    GTEST_SKIP() << "Wine's ReplaceFileW gives the new file none of the old one's attributes";
  }
  EXPECT_EQ(ReplaceNumber(file, "new content"), 0);
  EXPECT_EQ(ReadFile(file), "new content");
  EXPECT_EQ(AttributesOf(file) & kKept, kKept);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"a.ini"});

  // The profile functions write through it, so they keep them too.
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "v", file.c_str()), 0);
  EXPECT_EQ(AttributesOf(file) & kKept, kKept);
}

TEST(AtomicFileTest, TheAccessListIsKept) {
  TempDir dir;
  const std::string file = dir.path() + "\\ServUDaemon.ini";
  WriteFile(file, "[Domain1]\r\n");
  // The FTP server's account may write it, everyone read it, and nothing comes from the folder.
  if (!SetAccessList(file, L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)")) {
    GTEST_SKIP() << "the file system keeps no access lists here";
  }
  const std::string before = AccessListOf(file);
  ASSERT_NE(before, "");
  ASSERT_NE(WritePrivateProfileStringA("Domain1", "User1", "kavro1|1|0", file.c_str()), 0);
  EXPECT_EQ(AccessListOf(file), before);
}

TEST(AtomicFileTest, ANewFileIsMadeAndNothingElse) {
  TempDir dir;
  const std::string file = dir.path() + "\\new.ini";
  EXPECT_EQ(ReplaceNumber(file, "x"), 0);
  EXPECT_EQ(ReadFile(file), "x");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"new.ini"});
}

TEST(AtomicFileTest, ALinkedFileIsReplacedThroughTheLink) {
  TempDir dir;
  const std::string target = dir.path() + "\\target.ini";
  const std::string link = dir.path() + "\\link.ini";
  WriteFile(target, "old");
  std::error_code error;
  std::filesystem::create_symlink(PathOf(target), PathOf(link), error);
  if (error) GTEST_SKIP() << "this account cannot make symbolic links: " << error.message();
  EXPECT_EQ(ReplaceNumber(link, "new"), 0);
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf(link)));
}

TEST(AtomicFileTest, AFailureLeavesTheOldFileAndNoLitter) {
  TempDir dir;
  EXPECT_EQ(ReplaceNumber(dir.path() + "\\missing\\a.ini", "x"), ENOENT);
  const std::string file = dir.path() + "\\a.ini";
  WriteFile(file, "old");
  // A file we may not write, in a folder we may: a replacement would get past its protection.
  ASSERT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ReplaceNumber(file, "new"), EACCES);
  EXPECT_EQ(ReadFile(file), "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL));
  // A folder in the way.
  const std::string folder = dir.path() + "\\sub";
  std::filesystem::create_directory(PathOf(folder));
  WriteFile(folder + "\\inside", "x");
  EXPECT_EQ(ReplaceNumber(folder, "new"), EISDIR);
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.ini", "sub"}));
}

// A reader that holds the file open without sharing its deletion (as most programs' readers do)
// keeps it from being replaced: the write waits for it a while, then fails, leaving the old file.
TEST(AtomicFileTest, AReaderThatHoldsTheFileIsWaitedForAWhile) {
  TempDir dir;
  const std::string file = dir.path() + "\\ServUDaemon.ini";
  WriteFile(file, "old");
  auto hold = [&] {
    return CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  const HANDLE briefly = hold();
  ASSERT_NE(briefly, INVALID_HANDLE_VALUE);
  std::thread reader([&] {
    Sleep(200);
    CloseHandle(briefly);
  });
  EXPECT_EQ(ReplaceNumber(file, "new"), 0);
  reader.join();
  EXPECT_EQ(ReadFile(file), "new");

  const HANDLE long_held = hold();
  ASSERT_NE(long_held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReplaceNumber(file, "newer"), EACCES);
  CloseHandle(long_held);
  EXPECT_EQ(ReadFile(file), "new");
  std::set<std::string> entries = Entries(dir.path());
  if (testsupport::UnderWine()) {
    // Wine's ReplaceFileW leaves a backup of its own ("rf<hex>.tmp") for each replacement that
    // failed.
    std::erase_if(entries, [](const std::string& name) {
      return name.rfind("rf", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
    });
  }
  EXPECT_EQ(entries, std::set<std::string>{"ServUDaemon.ini"});
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

ReplaceStep g_crash_at;
void CrashHere(ReplaceStep step) {
  if (step == g_crash_at) TerminateProcess(GetCurrentProcess(), 137);
}

// The writer that dies: replaces KAVRO_CRASH_FILE and ends at step KAVRO_CRASH_AT.
TEST(AtomicFileChild, DISABLED_CrashWhileReplacing) {
  g_crash_at = static_cast<ReplaceStep>(std::atoi(Environment("KAVRO_CRASH_AT").c_str()));
  SetReplaceStepHook(CrashHere);
  ReplaceNumber(Environment("KAVRO_CRASH_FILE"), "1234567890;*;1\r\n");
  ExitProcess(0);
}

// A writer killed after each step of a replacement: the file is the old one or the new one, the
// temporary (named from the start on Windows) is left until the replacement, and the next write in
// the folder (to another file) removes it and nothing else.
TEST(AtomicFileTest, ACrashLeavesOldOrNewAndTheNextWriteInTheFolderClearsWhatItLeft) {
  struct Case {
    ReplaceStep crash_at;
    bool replaced;
    bool temporary_left;
  };
  const Case cases[] = {
      {ReplaceStep::kTemporaryMade, false, true},
      {ReplaceStep::kContentFlushed, false, true},
      {ReplaceStep::kTemporaryNamed, false, true},
      {ReplaceStep::kReplaced, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.crash_at));
    TempDir dir;
    const std::string file = dir.path() + "\\acct033";
    WriteFile(file, "old\r\n");
    // Other programs' files, some much like ours, are none of our business.
    for (const char* other : {".acct034.tmp", ".kavro-notes.tmp", ".kavro-1-2.tmp.bak"}) {
      WriteFile(dir.path() + "\\" + other, "theirs");
    }
    const std::set<std::string> before = Entries(dir.path());

    const auto child = testsupport::StartTestInChild(
        "*.DISABLED_CrashWhileReplacing",
        {{"KAVRO_CRASH_AT", std::to_string(static_cast<int>(c.crash_at))},
         {"KAVRO_CRASH_FILE", file}});
    ASSERT_EQ(child->Wait(std::chrono::seconds(120)), 137) << child->Stdout();

    EXPECT_EQ(ReadFile(file), c.replaced ? "1234567890;*;1\r\n" : "old\r\n");
    std::set<std::string> left = Entries(dir.path());
    for (const std::string& name : before) left.erase(name);
    EXPECT_EQ(left.size(), c.temporary_left ? 1u : 0u);
    for (const std::string& name : left) {
      EXPECT_EQ(name.rfind(".kavro-" + std::to_string(child->pid()) + "-", 0), 0u) << name;
    }

    ASSERT_EQ(ReplaceNumber(dir.path() + "\\acct034", "x"), 0);
    std::set<std::string> expected = before;
    expected.insert("acct034");
    EXPECT_EQ(Entries(dir.path()), expected);
  }
}

}  // namespace
}  // namespace platform
