#include "base/wide_text.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace base {
namespace {

TEST(WideText, RoundTripsEveryPlane) {
  for (const char* utf8 : {"", "servers.asp", "\xE5\xBC\xA0\xE4\xB8\x89",    // 张三
                           "\xE6\xB5\x81\xE5\xAA\x92\xE4\xBD\x93\\users\\",  // 流媒体, a folder
                           "\xF0\xA0\xAE\xB7", "\xC3\xA9\x7F\xEF\xBF\xBF"}) {
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(utf8)), utf8) << utf8;
  }
}

// A character outside the first plane is one wchar_t where it has 32 bits and a surrogate pair
// where it has 16, as the Windows interfaces take it.
TEST(WideText, CharactersAboveTheFirstPlaneAreSurrogatePairsInSixteenBits) {
  const std::wstring wide = WideFromUtf8("a\xF0\xA0\xAE\xB7");  // a U+20BB7
  if (sizeof(wchar_t) == 2) {
    EXPECT_EQ(wide,
              (std::wstring{L'a', static_cast<wchar_t>(0xD842), static_cast<wchar_t>(0xDFB7)}));
  } else {
    EXPECT_EQ(wide, (std::wstring{L'a', static_cast<wchar_t>(0x20BB7)}));
  }
  EXPECT_EQ(WideFromUtf8("\xE5\xBC\xA0"), std::wstring(1, static_cast<wchar_t>(0x5F20)));
}

TEST(WideText, RefusesWhatIsNotUtf8) {
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE5\xBC", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "ab\xFF", "\xE0\x80\xAF"}) {
    try {
      WideFromUtf8(bad);
      ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(bad));
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kTypeMismatch);
    }
  }
}

TEST(WideText, RefusesASurrogateWithoutItsPair) {
  for (const std::wstring& bad : {std::wstring(1, static_cast<wchar_t>(0xD800)),
                                  std::wstring{L'x', static_cast<wchar_t>(0xDC00), L'y'},
                                  std::wstring{static_cast<wchar_t>(0xD842), L'z'}}) {
    EXPECT_THROW(Utf8FromWide(bad), Error);
  }
}

}  // namespace
}  // namespace base
