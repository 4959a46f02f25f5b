/*
 * Runs the profile functions on real files in temporary folders and checks answers, bytes left on
 * disk, error numbers and the cache's counters. Tables hold the bytes before and the answer or
 * bytes expected, and a loop in a test feeds each table through. On Windows the read, list, write
 * and refused tables go to the system's own functions as well, and the cases that differ must be
 * exactly those in the decision lists, matched by their `what` text. In the cache tests order
 * matters: a first read fills the cache before a counter is noted and compared later.
 */
#include "platform/files/profile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/files/codepage.h"
#include "platform/files/codepage_scope.h"
#include "platform/files/file_status.h"
#include "platform/files/file_watch.h"
#include "platform/files/profile_cache.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::FileExists;
using testsupport::PathOf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

using namespace std::string_literals;

// One answer of a read: the returned count and the bytes of the buffer up to it, so a null inside
// the counted part would show up in `text`.
struct Read {
  std::string text;
  unsigned long count;
};

// Calls the read under test and checks on the way what must hold for any answer, so the tests
// using it compare only text and count. The checks are EXPECTs: a broken one is reported and the
// answer is still returned.
Read ReadKey(const char* section, const char* key, const char* default_value,
             const std::string& file, unsigned long size = 255) {
  // Filled with '#' so that the null found at buffer[count] below must have been written by the
  // call, not left over from a zeroed buffer.
  std::string buffer(size + 1, '#');
  unsigned long count =
      GetPrivateProfileStringA(section, key, default_value, buffer.data(), size, file.c_str());
  // The count leaves out the closing null, so it stays below the size: at most 254 for 255. With
  // size 0 there is no room even for the null, and only a count of 0 passes.
  EXPECT_LT(count, size == 0 ? 1 : size);
  // With size 0 nothing may be written, so there is no null to look for.
  if (size > 0) {
    EXPECT_EQ(buffer[count], '\0');
  }
  return {buffer.substr(0, count), count};
}

// ---------------------------------------------------------------------------------------------
// Reading: what a read answers, case by case.

struct ReadCase {
  // Names the case in failure traces. It is also the key by which a decision list finds the case,
  // so it must differ from every other name in the read and list tables, and a rename must be made
  // in both places.
  const char* what;
  // Empty means that no file is created at all, so this table cannot express a file of zero bytes.
  std::string file;  // bytes of the file
  const char* section;
  const char* key;
  const char* default_value;
  std::string expected;
  // The buffer size passed to the call, closing null included: 255 leaves room for 254 bytes of
  // text.
  unsigned long size = 255;
};

// The letters run in a cycle of 26, so a cut at the wrong place or a lost first byte changes the
// text: byte 0 is 'a', and byte 253, the last that fits in a size of 255, is 't'. It must stay
// above the tables that use it, since objects of one source file are initialized in the order they
// are defined.
const std::string kLong300 = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}();

// Each row is the bytes of a file, a question and the answer. In the quoted 300-letter row the
// stored value has 302 bytes; the quotes go first and the cut comes after, so 254 letters remain.
// Cutting first would keep the opening quote, whose partner is then gone, and only 253 letters. In
// "[Sec]]" the name runs to the last ']', which makes it "Sec]".
const ReadCase kReadCases[] = {
    {"names ignore ASCII case", "[Sec]\r\nMyKey=Val\r\n", "sEC", "mykEY", "d", "Val"},
    {"bytes from 0x80 never fold", "[S\xC4]\r\nK\xC4=v\r\n", "s\xE4", "k\xC4", "d", "d"},
    {"bytes from 0x80 match themselves", "[S\xC4]\r\nK\xC4=v\r\n", "s\xC4", "k\xC4", "d", "v"},
    {"blanks around everything are trimmed", " \t[ Sec \t] \r\n \tKey \t= \t Val \t\r\n", " Sec\t",
     "\tKey ", "d", "Val"},
    {"blanks inside a key count", "[S]\nMy Key=1\n", "S", "My  Key", "d", "d"},
    {"blanks inside a key match", "[S]\nMy  Key=1\n", "S", "My  Key", "d", "1"},
    {"blanks inside a value kept", "[S]\nk=a  b\n", "S", "k", "d", "a  b"},
    {"outer double quotes removed, inner blanks kept", "[S]\nk=  \"  in  \"  \n", "S", "k", "d",
     "  in  "},
    {"outer single quotes removed", "[S]\nk='x'\n", "S", "k", "d", "x"},
    {"unmatched opening quote", "[S]\nk=\"Value\n", "S", "k", "d", "\"Value"},
    {"unmatched closing quote", "[S]\nk=Value\"\n", "S", "k", "d", "Value\""},
    {"mixed quotes", "[S]\nk=\"Value'\n", "S", "k", "d", "\"Value'"},
    {"a lone quote", "[S]\nk=\"\n", "S", "k", "d", "\""},
    {"only the outer pair goes", "[S]\nk=\"a\"b\"\n", "S", "k", "d", "a\"b"},
    {"an empty quoted value", "[S]\nk=\"\"\n", "S", "k", "d", ""},
    {"an empty value is not the default", "[S]\nk=\n", "S", "k", "d", ""},
    {"a blank value is empty", "[S]\nk=   \n", "S", "k", "d", ""},
    {"missing section: the default", "[S]\nk=1\n", "T", "k", "d", "d"},
    {"missing key: the default", "[S]\nk=1\n", "S", "j", "d", "d"},
    {"trailing blanks of the default cut, leading kept", "[S]\n", "S", "k", "  d e \t ", "  d e"},
    {"a blank default is empty", "[S]\n", "S", "k", "   ", ""},
    {"a null default is empty", "[S]\n", "S", "k", nullptr, ""},
    {"a long value is cut to size - 1", "[S]\nk=" + kLong300 + "\n", "S", "k", "d",
     kLong300.substr(0, 254)},
    {"a long quoted value loses its opening quote first", "[S]\nk=\"" + kLong300 + "\"\n", "S", "k",
     "d", kLong300.substr(0, 254)},
    {"a long default is cut too", "[S]\n", "S", "k", kLong300.c_str(), kLong300.substr(0, 9), 10},
    {"size 1 copies nothing", "[S]\nk=abc\n", "S", "k", "d", "", 1},
    {"no line length limit", "[S]\nk=" + std::string(3200, 'v') + "\n", "S", "k", "d",
     std::string(3200, 'v'), 4000},
    {"the first of two equal keys wins", "[S]\nk=first\nK=second\n", "S", "k", "d", "first"},
    {"only the first copy of a section counts", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "k", "d", "1"},
    {"keys of a later copy are invisible", "[S]\nk=1\n[s]\nk=2\nj=3\n", "s", "j", "d", "d"},
    {"a ; line is a key", "[S]\n;Key=x\n", "S", ";Key", "d", "x"},
    {"a # line is a key", "[S]\n#Key=x\n", "S", "#key", "d", "x"},
    {"a ;[...] line is not a header", "[S]\n;[T]\nk=1\n", "S", "k", "d", "1"},
    {"nor does it start a section", "[S]\n;[T]\nk=1\n", "T", "k", "d", "d"},
    {"a line without = is no key", "[S]\nnoequals\n", "S", "noequals", "d", "d"},
    {"the value runs from the first =", "[S]\na=b==c\n", "S", "a", "d", "b==c"},
    {"no inline comments", "[S]\nk=V ; note\n", "S", "k", "d", "V ; note"},
    {"junk after a header", "[Sec] junk\nk=1\n", "Sec", "k", "d", "1"},
    {"the name runs to the last ]", "[Sec]]\nk=1\n", "Sec]", "k", "d", "1"},
    {"[ without ] is no header", "[S]\n[Sec\nk=1\n", "S", "k", "d", "1"},
    {"= and | in a section name", "[USER=kavro123|1]\r\nPassword=p\r\n", "user=KAVRO123|1",
     "Password", "d", "p"},
    {"a key asked for with = is never found", "[S]\na=b=c\n", "S", "a=b", "d", "d"},
    {"lines before the first header are section \"\"", "k=top\r\n[A]\r\nk=a\r\n", "", "k", "d",
     "top"},
    {"a missing file", "", "S", "k", "d", "d"},
};

TEST(ProfileReadTest, BehavesAsThePlatformFunction) {
  TempDir dir;
  int n = 0;
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.what);
    // Each case has a path of its own, so the missing-file row really finds no file and no row can
    // be answered from the bytes of the one before.
    const std::string file = dir.path() + "/case" + std::to_string(n++) + ".ini";
    if (!c.file.empty()) WriteFile(file, c.file);
    Read got = ReadKey(c.section, c.key, c.default_value, file, c.size);
    EXPECT_EQ(got.text, c.expected);
    EXPECT_EQ(got.count, c.expected.size());
  }
}

// Calls the function directly, because ReadKey does not look at the buffer's contents when the
// size is 0.
TEST(ProfileReadTest, SizeZeroWritesNothing) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "[S]\nk=abc\n");
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "d", buffer, 0, file.c_str()), 0u);
  // The length is given because the untouched buffer holds no null to end a string.
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(ProfileReadTest, LineEndingsAndByteOrderMarkReadTheSame) {
  // The same two sections in CR LF, LF and CR form, then without a final line break, then behind a
  // UTF-8 byte-order mark. A mark taken for part of the first line would hide the header [A],
  // since that line would no longer start with '['.
  const std::string forms[] = {
      "[A]\r\nk=1\r\n[B]\r\nj=2\r\n",
      "[A]\nk=1\n[B]\nj=2\n",
      "[A]\rk=1\r[B]\rj=2\r",
      "[A]\r\nk=1\r\n[B]\r\nj=2",
      "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nj=2\r\n",
  };
  TempDir dir;
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    const std::string file = dir.path() + "/forms.ini";
    // The LF and the CR form are both 16 bytes long, so size alone cannot tell them apart.
    // Removing the file first makes each form start as a new file.
    std::remove(file.c_str());
    WriteFile(file, form);
    EXPECT_EQ(ReadKey("A", "k", "d", file).text, "1");
    EXPECT_EQ(ReadKey("B", "j", "d", file).text, "2");
    // Shows that the header [B] was seen as a line of its own: had it been missed, j would count
    // as a key of [A] and give 2.
    EXPECT_EQ(ReadKey("A", "j", "d", file).text, "d");
  }
}

// Listing: a null key lists the keys of a section, a null section the sections.
struct ListCase {
  const char* what;
  std::string file;  // empty: no file
  const char* section;
  // A std::string with its length, built from the ""s literals, because a plain C string would end
  // at the null after the first name.
  std::string expected;  // as copied, up to the count returned
  unsigned long size = 255;
};

// In a full list every name is followed by a null and one more null closes the list. The cut row
// shows the sum: ab, cd and ef need 9 bytes plus the closing null, the size is 8, and two nulls
// must end the buffer, so 6 bytes are counted: "ab", null, "cd", null. With size 6 the section
// list keeps 4 bytes, "One" and its null.
const ListCase kListCases[] = {
    {"keys in file order, a duplicate as often as it stands, ; lines left out",
     "[Sec]\r\nA=1\r\n;c=3\r\nB=2\r\nA=dup\r\n", "Sec", "A\0B\0A\0"s},
    {"each duplicate with its own spelling", "[S]\na=1\nA=2\n", "S", "a\0A\0"s},
    {"a ; after blanks is still a comment", "[S]\n  ;c=1\nk=2\n", "S", "k\0"s},
    {"a # line is listed", "[S]\n#k=1\n", "S", "#k\0"s},
    {"lines without = are not keys", "[S]\nnoequals\nk=1\n", "S", "k\0"s},
    {"only the first copy of the section", "[One]\na=1\n[Two]\nc=4\n[one]\nz=5\n", "ONE", "a\0"s},
    {"the section \"\"", "top=0\n[One]\na=1\n", "", "top\0"s},
    {"a section without keys lists nothing", "[S]\n;only=comment\n[T]\nk=1\n", "S", ""},
    {"a missing section lists as the default", "[S]\nk=1\n", "T", "d"},
    {"a missing file lists as the default", "", "S", "d"},
    {"a list that does not fit is cut", "[S]\nab=1\ncd=2\nef=3\n", "S", "ab\0cd\0"s, 8},
    {"sections in file order, each once", "top=0\n[One]\na=1\n[Two]\nc=4\n[one]\nz=5\n", nullptr,
     "One\0Two\0"s},
    {"sections of a missing file: none", "", nullptr, ""},
    {"a section list that does not fit", "[One]\n[Two]\n", nullptr, "One\0"s, 6},
};

TEST(ProfileReadTest, ListsAsThePlatformFunction) {
  TempDir dir;
  int n = 0;
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path() + "/list" + std::to_string(n++) + ".ini";
    if (!c.file.empty()) WriteFile(file, c.file);
    // One byte longer than the size the call is told, so that a write just past the end lands on a
    // '#' the test can check.
    std::string buffer(c.size + 1, '#');
    const unsigned long count =
        GetPrivateProfileStringA(c.section, nullptr, "d", buffer.data(), c.size, file.c_str());
    EXPECT_EQ(buffer.substr(0, count), c.expected);
    // A list ends with one more null, a cut one with two inside the buffer; a default with one.
    EXPECT_EQ(buffer[count], '\0');
    // A count of size - 2 marks a cut list: in the row with size 8 the count is 6, and bytes 6 and
    // 7 must both be null. Other answers in the table are far shorter than their buffers and are
    // checked for the first null only.
    if (count + 2 == c.size) {
      EXPECT_EQ(buffer[count + 1], '\0');
    }
    // This byte lies just outside the size given to the call and must still hold its fill.
    EXPECT_EQ(buffer[c.size], '#');
  }
}

// ---------------------------------------------------------------------------------------------
// Writing: only the affected line changes; added lines end with CR LF.

struct WriteCase {
  const char* what;
  // Unlike the read table, this one tells a missing file from an empty one: an empty string
  // creates a file of zero bytes.
  std::optional<std::string> before;  // nullopt: no file
  std::vector<ProfileWrite> writes;   // applied one call each
  // The whole file, byte for byte, after the last write; the states between the writes are not
  // compared.
  std::string after;
};

// A write with both key and value present: it adds the key, or replaces the first line that has
// it.
ProfileWrite Set(std::string section, std::string key, std::string value) {
  return {std::move(section), std::move(key), std::move(value)};
}
// A key without a value, which the calls below pass on as a null value pointer: the key's line is
// deleted.
ProfileWrite DeleteKey(std::string section, std::string key) {
  return {std::move(section), std::move(key), std::nullopt};
}
// Neither key nor value; a missing key means the whole section, whatever the value holds.
ProfileWrite DeleteSection(std::string section) { return {std::move(section), std::nullopt, {}}; }

// The expected bytes mix line ends on purpose: a replaced line keeps its own, an added one gets CR
// LF even in an LF file. In the last row User2 goes in after User1, before the blank line; "# end"
// has no line break, so it gets CR LF before the new section [USER=b|1]; and "Password = xx"
// becomes "Password=zz" with its LF kept. An equal value is compared with quotes on, so writing v
// over "v" in quotes changes the line.
const WriteCase kWriteCases[] = {
    {"a missing file is created", std::nullopt, {Set("Sec", "Key", "Val")}, "[Sec]\r\nKey=Val\r\n"},
    {"a new section goes at the end, no blank line",
     "[A]\r\nk=1\r\n",
     {Set("B", "x", "2")},
     "[A]\r\nk=1\r\n[B]\r\nx=2\r\n"},
    {"a file without a final line break gets one first",
     "[A]\nk=1",
     {Set("B", "x", "2")},
     "[A]\nk=1\r\n[B]\r\nx=2\r\n"},
    {"a new key follows the last non-blank line of its section",
     "[A]\r\nk=1\r\n\r\n\r\n[B]\r\nj=2\r\n",
     {Set("a", "n", "2")},
     "[A]\r\nk=1\r\nn=2\r\n\r\n\r\n[B]\r\nj=2\r\n"},
    {"a ; line counts as non-blank",
     "[A]\nk=1\n;note\n\n[B]\n",
     {Set("A", "n", "2")},
     "[A]\nk=1\n;note\nn=2\r\n\n[B]\n"},
    {"a new key in a section with nothing but its header",
     "[A]\n\n[B]\n",
     {Set("A", "n", "2")},
     "[A]\nn=2\r\n\n[B]\n"},
    {"a new key after a last header without line break",
     "[A]",
     {Set("A", "n", "2")},
     "[A]\r\nn=2\r\n"},
    {"a replaced line is Key=Value with the key's spelling, its own line ending kept",
     "[sec]\n  KEY  =  old  \r[B]\n",
     {Set("SEC", "key", "new")},
     "[sec]\nKEY=new\r[B]\n"},
    {"a value equal to the one present changes nothing",
     "[A]\r\n k = v \r\n",
     {Set("A", "k", "v")},
     "[A]\r\n k = v \r\n"},
    {"a quoted value is not equal to the bare one",
     "[A]\r\nk=\"v\"\r\n",
     {Set("A", "k", "v")},
     "[A]\r\nk=v\r\n"},
    {"the first of two equal keys is replaced",
     "[A]\nk=1\nk=2\n",
     {Set("A", "k", "3")},
     "[A]\nk=3\nk=2\n"},
    {"a later copy of the section is never written",
     "[A]\nk=1\n[a]\nz=3\n",
     {Set("a", "z", "9")},
     "[A]\nk=1\nz=9\r\n[a]\nz=3\n"},
    {"lines before the first header: section \"\"",
     "[A]\r\nk=1\r\n",
     {Set("", "top", "1")},
     "top=1\r\n[A]\r\nk=1\r\n"},
    {"section \"\" after a byte-order mark",
     "\xEF\xBB\xBF;c\r\n[A]\r\n",
     {Set("", "top", "1")},
     "\xEF\xBB\xBF;c\r\ntop=1\r\n[A]\r\n"},
    {"blanks around the names asked for are not written",
     "",
     {Set(" S ", "\tk ", " v")},
     "[S]\r\nk= v\r\n"},
    {"a null value deletes the key",
     "[A]\r\nk=1\r\nj=2\r\n",
     {DeleteKey("a", "K")},
     "[A]\r\nj=2\r\n"},
    {"deleting a missing key changes nothing",
     "[A]\r\nk=1\r\n",
     {DeleteKey("A", "x"), DeleteKey("X", "k")},
     "[A]\r\nk=1\r\n"},
    {"a null key deletes the first copy of the section",
     "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n[a]\r\nz=3\r\n",
     {DeleteSection("a")},
     "[B]\r\nj=2\r\n[a]\r\nz=3\r\n"},
    {"deleting the last section", "[A]\nk=1\n[B]\nj=2", {DeleteSection("B")}, "[A]\nk=1\n"},
    {"other programs' bytes survive",
     "; written by hand\n[Domain1]\nUser1=a|1|5   \n\n\t[USER=a|1]  \nPassword = xx\n# end",
     {Set("Domain1", "User2", "b|1|6"), Set("USER=b|1", "Password", "yy"),
      Set("user=a|1", "password", "zz")},
     "; written by hand\n[Domain1]\nUser1=a|1|5   \nUser2=b|1|6\r\n\n\t[USER=a|1]  \n"
     "Password=zz\n# end\r\n[USER=b|1]\r\nPassword=yy\r\n"},
};

TEST(ProfileWriteTest, ChangesOnlyTheAffectedLines) {
  TempDir dir;
  int n = 0;
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path() + "/case" + std::to_string(n++) + ".ini";
    if (c.before) WriteFile(file, *c.before);
    for (const ProfileWrite& w : c.writes) {
      // Nonzero is success, and it is asked of writes that change nothing too, such as deleting a
      // key that is not there. An absent key or value has to reach the function as a null pointer,
      // since an empty string would mean an empty name or value.
      EXPECT_NE(WritePrivateProfileStringA(w.section.c_str(), w.key ? w.key->c_str() : nullptr,
                                           w.value ? w.value->c_str() : nullptr, file.c_str()),
                0);
    }
    EXPECT_EQ(ReadFile(file), c.after);
  }
}

TEST(ProfileWriteTest, WrittenValuesReadBack) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  // The value is stored as given, blanks and quotes included. The read then trims the blanks
  // first, which brings the quotes to the outside, and removes the pair: x is left.
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "  \"x\"  ", file.c_str()), 0);
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "x");
  // An empty value is still a value: the read must answer with no text and a count of 0, not with
  // the default d.
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "", file.c_str()), 0);
  Read empty = ReadKey("S", "k", "d", file);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.count, 0u);
}

TEST(ProfileWriteTest, EqualValueLeavesTheFileAlone) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "[A]\nk=v\n");
  // Puts the modification time far from the present, so that a rewrite of the same bytes would
  // show as a new time even on a file system with a coarse clock. It has to happen before the
  // version is noted.
  fs::last_write_time(PathOf(file), fs::file_time_type(std::chrono::hours(24 * 365 * 30)));
  const std::optional<FileVersion> before = RegularFileVersion(file.c_str());
  // The names differ in case from those in the file, which must neither count as a change nor lead
  // to a new key.
  EXPECT_NE(WritePrivateProfileStringA("a", "K", "v", file.c_str()), 0);
  EXPECT_EQ(RegularFileVersion(file.c_str()), before);  // the same file, not written
}

TEST(ProfileWriteTest, MissingFolderFails) {
  TempDir dir;
  const std::string file = dir.path() + "/no/such/folder/a.ini";
  // Cleared first, so that the ENOENT seen below comes from this call and not from an earlier one.
  errno = 0;
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", file.c_str()), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(ReadKey("S", "k", "unknown value", file).text, "unknown value");
}

// Writes that would leave a file reading back with entries nobody wrote are refused, and the file
// stays as it was: line breaks, key lines that read as headers, 8-bit lines in a UTF-16 file.
struct RefusedCase {
  const char* what;
  std::string before;
  ProfileWrite write;
  // The errno expected: EINVAL where the names or the value are at fault, EILSEQ where the file's
  // own encoding is.
  int error;
};

// The header rows work because a line is tested for a header before it is searched for '='. The
// key " [B" with the value "x]" would give the line [B=x], read back as a section named B=x. The
// byte-order mark row matters at the start of the file only: the mark is skipped there on reading,
// and [B] would then open the line.
const RefusedCase kRefusedCases[] = {
    {"CR LF in a value", "[S]\nk=1\n", Set("S", "k", "a\r\nx=y"), EINVAL},
    {"CR in a value", "[S]\nk=1\n", Set("S", "k", "a\rb"), EINVAL},
    {"LF in a key", "[S]\nk=1\n", Set("S", "k\n", "1"), EINVAL},
    {"LF in a section", "[S]\nk=1\n", Set("S\nT", "k", "1"), EINVAL},
    {"CR in a key to delete", "[S]\nk=1\n", DeleteKey("S", "k\r"), EINVAL},
    {"LF in a section to delete", "[S]\nk=1\n", DeleteSection("S\n"), EINVAL},
    {"a key that is a header", "[S]\nk=1\n", Set("S", "[B]", "1"), EINVAL},
    {"a key and value that make a header", "[S]\nk=1\n", Set("S", " [B", "x]"), EINVAL},
    {"a header behind a byte-order mark at the start of the file", "",
     Set("", "\xEF\xBB\xBF[B]", "1"), EINVAL},
    {"a UTF-16 file, little-endian", "\xFF\xFE[\0S\0]\0"s, Set("S", "k", "1"), EILSEQ},
    {"a UTF-16 file, big-endian", "\xFE\xFF\0[\0S\0]"s, Set("S", "k", "1"), EILSEQ},
};

TEST(ProfileWriteTest, WritesThatWouldReadBackOtherwiseAreRefused) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.before);
    errno = 0;
    // The first write of the pair is valid by itself. Since the file must keep its old bytes, this
    // also shows that a batch is all or nothing: one refused write drops those before it.
    EXPECT_EQ(WritePrivateProfileBatchA({Set("S", "j", "2"), c.write}, file.c_str()), 0);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(LastProfileWriteError().number(), c.error);
    // A find result of 0 means that the description starts with this text, file name included;
    // what follows is left open.
    EXPECT_EQ(LastProfileWriteError().description().find("cannot write " + file + ": "), 0u)
        << LastProfileWriteError().description();
    EXPECT_EQ(ReadFile(file), c.before);
  }
  // Near misses are written: no ']' after the '[', or the line does not start with '['.
  const ProfileWrite accepted[] = {Set("S", "[B", "x"), Set("S", "B]", "[x"),
                                   Set("S", ";[B]", "1")};
  // The accepted writes go one by one into this same file, each adding its line to those already
  // there.
  WriteFile(file, "[S]\r\n");
  for (const ProfileWrite& w : accepted) {
    EXPECT_NE(WritePrivateProfileBatchA({w}, file.c_str()), 0) << *w.key;
    // The read proves that the line was taken for a key: "[B=x" has no ']' and so falls through to
    // the search for '=', which gives the key "[B" and the value x.
    EXPECT_EQ(ReadKey("S", w.key->c_str(), "d", file).text, *w.value);
  }
}

TEST(ProfileWriteTest, CannotReadMeansNoWrite) {
  TempDir dir;
  // A folder stands where the file should be. A write has to start from the present bytes, so this
  // must fail instead of being treated like a missing file.
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", dir.path().c_str()), 0);
  EXPECT_EQ(errno, EISDIR);
}

// A settings file that exists but cannot be read is not an empty one: the reads give their
// defaults, and only ProfileReadError tells the two apart.
TEST(ProfileReadTest, AFileThatCannotBeReadIsToldFromAMissingOne) {
  TempDir dir;
  const std::string file = dir.path() + "/rotator.ini";
  // Nothing has been written to this path yet: a missing file is no read error.
  EXPECT_FALSE(ProfileReadError(file.c_str()));
  const std::optional<base::Error> folder = ProfileReadError(dir.path().c_str());
  // Ends the test if there is no error, because the next lines look inside the optional.
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->number(), EISDIR);
  EXPECT_EQ(folder->description(), "cannot read " + dir.path() + ": Is a directory");
  testsupport::WriteFile(file, "[settings]\r\nCodePage=CP936\r\n");
  EXPECT_FALSE(ProfileReadError(file.c_str()));
}

// A batch gives the bytes of the same writes one by one.
struct BatchCase {
  const char* what;
  std::string before;
  // Applied in this order both ways; later writes may depend on what earlier ones left.
  std::vector<ProfileWrite> writes;
};

// The rows after the account are those where one write changes how the rest is read. Deleting k
// from "[A]", CR, "k=1", LF, LF leaves "[A]", CR, LF: two line ends have become one, and n must go
// after the LF, not between the two bytes. Deleting the first line before "\xEF\xBB\xBFj=2" puts
// the mark at the start of the file, where it is skipped, so the next write finds a key j and
// replaces it rather than adding a second one.
const BatchCase kBatchCases[] = {
    {"an account",
     "[Domain1]\r\nUser1=kavro1|1|5\r\n\r\n[USER=kavro1|1]\r\nPassword=x\r\n",
     {Set("Domain1", "User2", "kavro2|1|9"), Set("USER=kavro2|1", "Password", "ab0123"),
      Set("USER=kavro2|1", "HomeDir", "/srv"), Set("USER=kavro2|1", "RelPaths", "1"),
      Set("USER=kavro2|1", "Expire", "9"), Set("USER=kavro2|1", "Access1", "/srv|RP")}},
    {"writes that touch each other",
     "[A]\nk=1",
     {Set("A", "k", "2"), Set("B", "k", "1"), Set("a", "j", "3"), DeleteKey("A", "k"),
      Set("A", "k", "4"), DeleteSection("B"), Set("b", "z", "5")}},
    {"a CR line meets an empty LF line after a delete",
     "[A]\rk=1\n\n",
     {DeleteKey("A", "k"), Set("A", "n", "2")}},
    {"a key made of a byte-order mark's bytes",
     "[A]\r\n",
     {Set("", "\xEF\xBB\xBFk", "1"), Set("", "x", "2")}},
    {"a deleted first line uncovers a byte-order mark's bytes",
     "k=1\n\xEF\xBB\xBFj=2\n",
     {DeleteKey("", "k"), Set("", "j", "3")}},
    {"a deleted first line leaves nothing but a byte-order mark",
     "k=1\n\xEF\xBB\xBF",
     {DeleteKey("", "k"), Set("B", "x", "1")}},
};

TEST(ProfileBatchTest, GivesTheBytesOfTheWritesOneByOne) {
  TempDir dir;
  for (const BatchCase& c : kBatchCases) {
    SCOPED_TRACE(c.what);
    const std::string one_by_one = dir.path() + "/single.ini";
    const std::string batch = dir.path() + "/batch.ini";
    WriteFile(one_by_one, c.before);
    WriteFile(batch, c.before);
    for (const ProfileWrite& w : c.writes) {
      // A batch of one: each call starts from the file as the call before left it, which is the
      // behaviour the single batch below has to match.
      ASSERT_NE(WritePrivateProfileBatchA({w}, one_by_one.c_str()), 0);
    }
    ASSERT_NE(WritePrivateProfileBatchA(c.writes, batch.c_str()), 0);
    // The two files are compared with each other, not with fixed bytes, so this test shows
    // agreement only; the write table pins the bytes themselves.
    EXPECT_EQ(ReadFile(batch), ReadFile(one_by_one));
  }
}

// ---------------------------------------------------------------------------------------------
// The cache.

TEST(ProfileCacheTest, AnUnchangedFileIsNeitherReadNorParsedAgain) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "[Domain1]\r\nUser1=x\r\n");
  EXPECT_EQ(ReadKey("Domain1", "User1", "d", file).text, "x");
  // Noted after the first read, which had to read and parse the file; from here on neither number
  // may move.
  const unsigned long reads = ProfileFileReads();
  const unsigned long parses = ProfileParses();
  // Asks for 49 keys that are not there, as a search for a free UserN slot would. An absent key
  // must be answered from the cache as well.
  for (int i = 2; i <= 50; ++i) {
    EXPECT_EQ(ReadKey("Domain1", ("User" + std::to_string(i)).c_str(), "d", file).text, "d");
  }
  EXPECT_EQ(ProfileFileReads(), reads);
  EXPECT_EQ(ProfileParses(), parses);

  // Our own writes leave what they wrote in the cache.
  ASSERT_NE(WritePrivateProfileStringA("Domain1", "User2", "y", file.c_str()), 0);
  ASSERT_NE(
      WritePrivateProfileBatchA({Set("Domain1", "User3", "z"), Set("U", "k", "w")}, file.c_str()),
      0);
  EXPECT_EQ(ReadKey("Domain1", "User2", "d", file).text, "y");
  EXPECT_EQ(ReadKey("Domain1", "User3", "d", file).text, "z");
  EXPECT_EQ(ReadKey("U", "k", "d", file).text, "w");
  // Covers the two writes as well as the three reads after them: both start from the cached form
  // and leave the new one in its place.
  EXPECT_EQ(ProfileFileReads(), reads);
  EXPECT_EQ(ProfileParses(), parses);
}

TEST(ProfileCacheTest, AWatchedFileIsCheckedAgainOnlyWhenSomethingHappensToIt) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  const std::string log = dir.path() + "/server.log";
  WriteFile(file, "[Domain1]\r\nUser1=x\r\n");
  WriteFile(log, "started\n");
  // Without a watch each read may have to check the file's status, so the counts below would prove
  // nothing.
  if (!WatchFile(file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  EXPECT_EQ(ReadKey("Domain1", "User1", "d", file).text, "x");
  // Taken after the first read, so whatever checks were needed to fill the cache are already
  // included.
  const unsigned long checks = ProfileStatusChecks();
  for (int i = 2; i <= 50; ++i) {
    EXPECT_EQ(ReadKey("Domain1", ("User" + std::to_string(i)).c_str(), "d", file).text, "d");
  }
  // A change to a neighbour in the same folder: the watch must tell it from a change to the
  // profile, or a busy log would cost a check on each read.
  WriteFile(log, "started\nstill running\n");
  EXPECT_EQ(ReadKey("Domain1", "User1", "d", file).text, "x");
  EXPECT_EQ(ProfileStatusChecks(), checks);

  // A write of our own checks the file first; the next read confirms the new file, once.
  ASSERT_NE(WritePrivateProfileStringA("Domain1", "User2", "y", file.c_str()), 0);
  // Noted after the write, to show that confirming the new file takes a status check only and no
  // second read of its contents.
  const unsigned long reads = ProfileFileReads();
  EXPECT_EQ(ReadKey("Domain1", "User2", "d", file).text, "y");
  EXPECT_EQ(ReadKey("Domain1", "User1", "d", file).text, "x");
  // Two more than before: one by the write, one by the first read after it. The second read adds
  // none.
  EXPECT_EQ(ProfileStatusChecks(), checks + 2);
  EXPECT_EQ(ProfileFileReads(), reads);
}

TEST(ProfileCacheTest, ChangesByOthersAreSeenAtOnce) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "[S]\nk=1\n");
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "1");

  // Replaced by another file of the same size (a new inode).
  const std::string other = dir.path() + "/b.ini";
  // Both files are 8 bytes long, so the size cannot give the replacement away.
  WriteFile(other, "[S]\nk=2\n");
  fs::rename(PathOf(other), PathOf(file));
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "2");

  // Rewritten in place to the same size, with a new modification time.
  const fs::file_time_type later = fs::last_write_time(PathOf(file)) + std::chrono::hours(1);
  WriteFile(file, "[S]\nk=3\n");
  // Set after the bytes are written, because writing sets the time itself.
  fs::last_write_time(PathOf(file), later);
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "3");

  // Removed.
  ASSERT_TRUE(fs::remove(PathOf(file)));
  // The cached 3 must not outlive the file: once it is gone, the default is the answer.
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "d");
}

// Rewritten where it stands, to the same size, within one tick of the file system's clock: the
// status stays as it was (here the modification time is put back), and the watch tells.
TEST(ProfileCacheTest, ASameSizeRewriteThatKeepsTheStatusIsSeenWhenWatched) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "[S]\nk=1\n");
  if (!WatchFile(file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  // Replaces the bytes and then puts the old modification time back. All the texts used here are 8
  // bytes long, so size and time stay as they were.
  auto rewrite_keeping_status = [&](const std::string& bytes) {
    const fs::file_time_type before = fs::last_write_time(PathOf(file));
    WriteFile(file, bytes);
    fs::last_write_time(PathOf(file), before);
  };

  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "1");
  rewrite_keeping_status("[S]\nk=2\n");
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "2");

  // After a write of our own, too.
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "3", file.c_str()), 0);
  // The write before this one left its own result, k=3, in the cache. The rewrite must displace
  // that too, without its being taken for an echo of our own write.
  rewrite_keeping_status("[S]\nk=4\n");
  EXPECT_EQ(ReadKey("S", "k", "d", file).text, "4");
}

// The page host reads the registry file from several threads at once, while a registration may
// write it.
TEST(ProfileCacheTest, ReadsFromSeveralThreadsWhileWritesRun) {
  TempDir dir;
  const std::string file = dir.path() + "/registry.ini";
  std::string fixture;
  for (int s = 0; s < 50; ++s) {
    // Each section carries a value made from its own number, so an answer taken from the wrong
    // section is caught.
    fixture += "[Key" + std::to_string(s) + "]\r\n@=value" + std::to_string(s) + "\r\n";
  }
  WriteFile(file, fixture);
  // The readers only count wrong answers here; the check itself is made once, after they have all
  // ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  readers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // 7 and 50 have no common factor, so each thread visits all 50 sections in every 50 steps,
        // 40 times over in 2000. The threads start one section apart: thread 0 asks for 0, 7, 14
        // and thread 1 for 1, 8, 15.
        const int s = (i * 7 + t) % 50;
        // Written in lower case against [Key...] in the file, so each read goes through the folded
        // names as well.
        const std::string section = "key" + std::to_string(s);
        char buffer[64];
        GetPrivateProfileStringA(section.c_str(), "@", "", buffer, sizeof buffer, file.c_str());
        // Wine's ReplaceFileW removes the old file before it renames the new one into its place:
        // there a read may find no file for a moment, and gives the default.
        if (buffer[0] == '\0' && testsupport::UnderWine()) continue;
        if (std::string(buffer) != "value" + std::to_string(s)) ++wrong;
      }
    });
  }
  // The writes touch only the section Other, which no reader asks for. Each reader's right answer
  // therefore stays fixed while the file changes 50 times under it.
  for (int i = 0; i < 50; ++i) {
    ASSERT_NE(
        WritePrivateProfileStringA("Other", ("k" + std::to_string(i)).c_str(), "v", file.c_str()),
        0);
  }
  // Joined before the count is read, and before the folder, the path and the counter that the
  // threads refer to go out of scope.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------------------------
// Double-byte code page: a lead byte and the byte after it are one character.

TEST(ProfileCodePageTest, DoubleByteCharactersAreSteppedOver) {
  TempDir dir;
  const std::string file = dir.path() + "/gbk.ini";
  // Line 2 opens with '[' and holds 0xB0 0x5D: under CP936 that is one character, not ']'.
  WriteFile(file, "[Main]\r\n[\xB0\x5D\r\nk=in main\r\n[\xB0\x5D]\r\nk=in gbk\r\n");
  {
    CodePageScope gbk("CP936");
    EXPECT_EQ(ReadKey("Main", "k", "d", file).text, "in main");
    EXPECT_EQ(ReadKey("\xB0\x5D", "k", "d", file).text, "in gbk");
  }
  {
    CodePageScope latin("CP1252");
    EXPECT_EQ(ReadKey("Main", "k", "d", file).text, "d");
    EXPECT_EQ(ReadKey("\xB0", "k", "d", file).text, "in main");
  }
}

TEST(ProfileCodePageTest, SecondBytesThatAreLettersDoNotFold) {
  TempDir dir;
  const std::string file = dir.path() + "/gbk.ini";
  // 0x41 and 0x61 are the letters A and a. After the lead byte 0xB0 they are second halves of two
  // different characters and must not be folded together.
  WriteFile(file, "[S\xB0\x41]\r\nK\xB0\x41=1\r\n");
  {
    CodePageScope gbk("CP936");
    // The single-byte letters S and K still match in either case; only the pair has to be equal
    // byte for byte.
    EXPECT_EQ(ReadKey("s\xB0\x41", "k\xB0\x41", "d", file).text, "1");
    EXPECT_EQ(ReadKey("S\xB0\x61", "K\xB0\x41", "d", file).text, "d");
    EXPECT_EQ(ReadKey("S\xB0\x41", "K\xB0\x61", "d", file).text, "d");
    // A write to the other character adds a section rather than replacing the key.
    ASSERT_NE(WritePrivateProfileStringA("S\xB0\x61", "K\xB0\x41", "2", file.c_str()), 0);
    EXPECT_EQ(ReadFile(file), "[S\xB0\x41]\r\nK\xB0\x41=1\r\n[S\xB0\x61]\r\nK\xB0\x41=2\r\n");
  }
  CodePageScope latin("CP1252");
  // With one byte to a character, A and a fold again, so both sections now have the same name. The
  // first copy answers, hence 1 and not the 2 written last.
  EXPECT_EQ(ReadKey("S\xB0\x61", "K\xB0\x61", "d", file).text, "1");
}

TEST(ProfileCodePageTest, ACutNeverSplitsACharacter) {
  TempDir dir;
  const std::string file = dir.path() + "/gbk.ini";
  // The value is 255 bytes long and a size of 255 leaves room for 254. A cut there would keep 0xB0
  // without its second byte, so the whole character goes and 253 letters remain.
  WriteFile(file, "[S]\r\nk=" + std::string(253, 'a') + "\xB0\xA1\r\n");
  CodePageScope gbk("CP936");
  Read got = ReadKey("S", "k", "d", file);
  EXPECT_EQ(got.text, std::string(253, 'a'));
}

TEST(ProfileTextTest, ConvertsToTheCodePageAndBack) {
  TempDir dir;
  const std::string file = dir.path() + "/gbk.ini";
  CodePageScope gbk("CP936");
  ASSERT_NE(WriteProfileText("账户", "名字", "中文 值", file), 0);
  // The file holds two bytes for each Chinese character; the blank inside the value stays one
  // byte.
  EXPECT_EQ(ReadFile(file), "[\xD5\xCB\xBB\xA7]\r\n\xC3\xFB\xD7\xD6=\xD6\xD0\xCE\xC4 \xD6\xB5\r\n");
  EXPECT_EQ(GetProfileText("账户", "名字", "unknown value", file), "中文 值");
  // The key is absent, so the default comes back, with the text it was given.
  EXPECT_EQ(GetProfileText("账户", "别的", "未知", file), "未知");
  ASSERT_NE(WriteProfileText("长", "k", std::string(3000, 'x') + "值", file), 0);
  // The value takes 3002 bytes in the code page, 3000 letters and one character of two bytes, and
  // fits in a size of 4000.
  EXPECT_EQ(GetProfileText("长", "k", "", file, 4000), std::string(3000, 'x') + "值");
  EXPECT_EQ(GetProfileText("长", "k", "", file, 3002), std::string(3000, 'x'));  // never half of 值

  // No key and no value: this deletes the whole section, leaving the first one for the batch
  // below.
  ASSERT_NE(WriteProfileText("长", std::nullopt, std::nullopt, file), 0);
  // The new key is added while the old one is still there, then the old one is deleted, which
  // leaves a=1 directly under the header.
  ASSERT_NE(WriteProfileBatchText({Set("账户", "a", "1"), DeleteKey("账户", "名字")}, file), 0);
  EXPECT_EQ(ReadFile(file), "[\xD5\xCB\xBB\xA7]\r\na=1\r\n");
  ASSERT_NE(WriteProfileText("账户", std::nullopt, std::nullopt, file), 0);
  EXPECT_EQ(ReadFile(file), "");
}

TEST(ProfileTextTest, ACharacterTheCodePageCannotHoldIsAnError) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  CodePageScope latin("CP1252");
  // Caught by hand rather than with a throw assertion, because the number and the description are
  // both examined.
  try {
    WriteProfileText("S", "k", "secret Ω", file);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kTypeMismatch);
    EXPECT_NE(e.description().find("CP1252"), std::string::npos);
    // The description names the code page but must not repeat the value that could not be
    // converted.
    EXPECT_EQ(e.description().find("secret"), std::string::npos);
  }
  // The conversion has to fail before anything reaches the disk, so not even an empty file may
  // appear.
  EXPECT_FALSE(FileExists(file));
}

#ifdef _WIN32
// ---------------------------------------------------------------------------------------------
// The system's own functions as a second opinion: the case tables above fed to them too. Where
// they answer otherwise, the difference is a decision of ours, listed with its reason; any other
// difference is a fault of one side.

struct Decision {
  // Must equal the `what` of a case letter for letter: the comparison is made on this text alone.
  const char* what;  // the case
  // For the reader only; CasesOf takes no notice of it.
  const char* reason;
};

// Refers to the entry before it, so the order of a decision list carries meaning: an entry with
// another reason put in between would change what the ones below it say.
constexpr const char* kSameReason = "as the case above";

// What the system's functions here (Wine's) answer otherwise.
const Decision kReadDecisions[] = {
    {"trailing blanks of the default cut, leading kept",
     "the function's own description: trailing blanks of the default are cut; Wine keeps them"},
    {"a blank default is empty", "the same rule: a default of blanks is cut to nothing"},
    {"a section without keys lists nothing",
     "a present section lists its keys, here none; the default stands for a missing section"},
    {"sections in file order, each once",
     "a later copy of a section (another case) is invisible to every read and write, so it is "
     "not listed as if it were a section of its own"},
};

// The same for writes; each reason stands once, with the first of its cases.
const Decision kWriteDecisions[] = {
    {"a file without a final line break gets one first",
     "ours changes only the lines a write affects, so that the FTP server's layout and hand edits "
     "(LF line ends, blank lines, blanks) survive; Wine writes the whole file anew from what it "
     "parsed"},
    {"a new key follows the last non-blank line of its section", kSameReason},
    {"a ; line counts as non-blank", kSameReason},
    {"a new key in a section with nothing but its header", kSameReason},
    {"a replaced line is Key=Value with the key's spelling, its own line ending kept", kSameReason},
    {"the first of two equal keys is replaced", kSameReason},
    {"a later copy of the section is never written", kSameReason},
    {"deleting the last section", kSameReason},
    {"other programs' bytes survive", kSameReason},
    {"blanks around the names asked for are not written",
     "reads compare names without their surrounding blanks, so ours writes the names trimmed and "
     "the value as given; Wine keeps a section's trailing blank and a key's, and drops the value's "
     "leading one"},
    {"CR LF in a value",
     "ours refuses a write that would read back with entries or sections nobody wrote; Wine writes "
     "it as given"},
    {"CR in a value", kSameReason},
    {"LF in a section", kSameReason},
    {"a key that is a header", kSameReason},
    {"a key and value that make a header", kSameReason},
    {"a header behind a byte-order mark at the start of the file", kSameReason},
    {"a UTF-16 file, little-endian",
     "the programs' files are 8-bit; ours reads and writes in the ANSI code page and leaves a "
     "UTF-16 file untouched rather than mix 8-bit lines into it; Wine writes UTF-16"},
    {"a UTF-16 file, big-endian", kSameReason},
};

// Bytes as they read in a C string: the line ends and nulls shown.
std::string Shown(const std::string& bytes) {
  // Only the null, CR and LF are spelled out; other bytes, those from 0x80 included, go into the
  // report as they are.
  std::string shown;
  for (char c : bytes) {
    if (c == '\0') {
      shown += "\\0";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Taking the array by reference lets the compiler supply its length, so lists of different lengths
// work. The result is a set, so the order of the decisions does not affect the comparison.
template <size_t N>
std::set<std::string> CasesOf(const Decision (&decisions)[N]) {
  std::set<std::string> cases;
  for (const Decision& d : decisions) cases.insert(d.what);
  return cases;
}

TEST(ProfileAgainstTheSystemTest, ReadsAsTheSystemsFunctionsOrAsDecided) {
  TempDir dir;
  int n = 0;
  // Collected over both tables and compared once at the end, so one run reports all differences
  // instead of stopping at the first.
  std::set<std::string> differing;
  std::string report;
  for (const ReadCase& c : kReadCases) {
    const std::string file = dir.path() + "\\system-read" + std::to_string(n++) + ".ini";
    if (!c.file.empty()) WriteFile(file, c.file);
    std::string buffer(c.size + 1, '#');
    // The leading :: picks the system's function; without it the name would mean the one in this
    // namespace.
    const DWORD count = ::GetPrivateProfileStringA(c.section, c.key, c.default_value, buffer.data(),
                                                   c.size, file.c_str());
    const std::string system = buffer.substr(0, count);
    // Compared with the table's expected text, not with a fresh call of ours: that ours gives this
    // text is what the read test above establishes.
    if (system != c.expected) {
      differing.insert(c.what);
      report += "read \"" + std::string(c.what) + "\": ours [" + Shown(c.expected) +
                "], the system's [" + Shown(system) + "]\n";
    }
  }
  for (const ListCase& c : kListCases) {
    const std::string file = dir.path() + "\\system-list" + std::to_string(n++) + ".ini";
    if (!c.file.empty()) WriteFile(file, c.file);
    std::string buffer(c.size + 1, '#');
    const DWORD count =
        ::GetPrivateProfileStringA(c.section, nullptr, "d", buffer.data(), c.size, file.c_str());
    const std::string system = buffer.substr(0, count);
    // The counted part alone is compared here; the nulls that close a list are checked for our
    // function only.
    if (system != c.expected) {
      differing.insert(c.what);
      report += "list \"" + std::string(c.what) + "\": ours [" + Shown(c.expected) +
                "], the system's [" + Shown(system) + "]\n";
    }
  }
  // Works in both directions: a difference that is not listed fails, and so does a listed one that
  // no longer occurs or whose case was renamed.
  EXPECT_EQ(differing, CasesOf(kReadDecisions)) << report;
}

TEST(ProfileAgainstTheSystemTest, WritesAsTheSystemsFunctionsOrAsDecided) {
  TempDir dir;
  int n = 0;
  std::set<std::string> differing;
  std::string report;
  for (const WriteCase& c : kWriteCases) {
    const std::string file = dir.path() + "\\system-write" + std::to_string(n++) + ".ini";
    if (c.before) WriteFile(file, *c.before);
    // The results of the calls are ignored, since only the bytes left in the file are compared.
    for (const ProfileWrite& w : c.writes) {
      ::WritePrivateProfileStringA(w.section.c_str(), w.key ? w.key->c_str() : nullptr,
                                   w.value ? w.value->c_str() : nullptr, file.c_str());
    }
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());  // flushes its cache
    // A file that was never created counts as empty, so the comparison needs no case of its own
    // for it.
    const std::string system = FileExists(file) ? ReadFile(file) : "";
    if (system != c.after) {
      differing.insert(c.what);
      report += "write \"" + std::string(c.what) + "\": ours [" + Shown(c.after) +
                "], the system's [" + Shown(system) + "]\n";
    }
  }
  for (const RefusedCase& c : kRefusedCases) {
    const std::string file = dir.path() + "\\system-refused" + std::to_string(n++) + ".ini";
    WriteFile(file, c.before);
    // Only the refused write is made here, without the valid one that goes before it in the batch
    // test, so any change to the file is this write's doing.
    const ProfileWrite& w = c.write;
    ::WritePrivateProfileStringA(w.section.c_str(), w.key ? w.key->c_str() : nullptr,
                                 w.value ? w.value->c_str() : nullptr, file.c_str());
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
    const std::string system = ReadFile(file);
    // Ours leaves the file as it was, so any change by the system's function is a difference. The
    // rows missing from the decision list, such as the LF in a key, state that the system leaves
    // the file alone there too.
    if (system != c.before) {
      differing.insert(c.what);
      report += "refused \"" + std::string(c.what) + "\": ours [" + Shown(c.before) +
                "], the system's [" + Shown(system) + "]\n";
    }
  }
  EXPECT_EQ(differing, CasesOf(kWriteDecisions)) << report;
}
#endif  // _WIN32

}  // namespace
}  // namespace platform
