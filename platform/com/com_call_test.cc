/*
 * Checks that text, values, object references and errors come through the com_call API unchanged.
 * The call tests reach a Recorder through its IDispatch pointer, then read the calls it noted or
 * catch the base::Error that comes back. Other tests use the conversion functions and CallGuarded
 * directly, with no object between. Each test makes its own data, so their order does not matter.
 */
#include "platform/com/com_call.h"
#include "platform/com/com_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace com {
namespace {

// An object that records how it was called and fails on demand.
class Recorder : public DispatchObject {
 public:
  // A name's position in this list is the index Dispatch receives: Write is 0, Cookies 1, Fail 2
  // and OutOfRange 3.
  Recorder() : DispatchObject({"Write", "Cookies", "Fail", "OutOfRange"}) {}
  std::vector<std::string> calls;

 protected:
  // Notes each call as index/flags, then "|" and the text of each argument in the order received.
  // The note is made before the failing members throw.
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    std::string call = std::to_string(index) + "/" + std::to_string(flags);
    for (const Variant& a : args) call += "|" + ToValue(a.raw()).ToText();
    calls.push_back(call);
    if (index == 2) throw base::Error(3021, "no current row");
    // at(0) on an empty vector throws std::out_of_range, so no Variant is ever built here.
    if (index == 3) return Variant(std::vector<std::string>().at(0));  // a library's own failure
    return Variant(std::string_view("ok"));
  }
};

TEST(BstrTest, TextRoundTripsWithItsLengthAndEmbeddedNul) {
  // The BSTR's length counts the interfaces' units: UTF-8 bytes on Linux, UTF-16 units on
  // Windows, where a character outside the BMP takes a surrogate pair.
  const struct {
    std::string_view utf8;
    UINT bytes_or_units;
  } cases[] = {
      {std::string_view("a\0b", 3), 3},
#ifdef _WIN32
      {"\xE5\xBC\xA0\xE4\xB8\x89", 2},  // 张三
      {"\xF0\xA0\xAE\xB7", 2},          // U+20BB7
#else
      {"\xE5\xBC\xA0\xE4\xB8\x89", 6},
      {"\xF0\xA0\xAE\xB7", 4},
#endif
  };
  for (const auto& c : cases) {
    BSTR b = AllocBstr(c.utf8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.bytes_or_units);
    EXPECT_EQ(BstrText(b), c.utf8);
    // The terminating 0 lies just past the counted length, even when the text itself holds a NUL.
    EXPECT_EQ(b[SysStringLen(b)], OLECHAR{0});
    SysFreeString(b);
  }
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrText(nullptr), "");
  SysFreeString(nullptr);
}

#ifdef _WIN32
TEST(BstrTest, AHalfSurrogateIsNoText) {
  // 0xD842 is the first half of a surrogate pair, and the length of 1 leaves it without its second
  // half.
  const OLECHAR lone[] = {0xD842, 0};
  try {
    FromOleText(lone, 1);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kTypeMismatch);
  }
}
#endif

TEST(VariantTest, ValuesSurviveTheRoundTrip) {
  // One value for each kind that the Variant constructor's switch handles.
  const std::vector<base::Value> values = {base::Value(),
                                           base::Value::Null(),
                                           base::Value(int16_t{-7}),
                                           base::Value(int32_t{123456}),
                                           base::Value(2.5),
                                           base::Value::DateTime(45000.25),
                                           base::Value("号服务器")};
  for (const base::Value& v : values) {
    Variant copy = Variant(Variant(v));  // copy and move
    const base::Value back = ToValue(copy.raw());
    // The text alone would not show a change of kind: -7 reads the same as a 16-bit and as a
    // 32-bit number.
    EXPECT_EQ(back.kind(), v.kind()) << v.ToText();
    EXPECT_EQ(back.ToText(), v.ToText());
  }
}

TEST(VariantTest, ObjectsAreCountedAndReadThroughByRef) {
  auto* object = new Recorder;
  {
    Variant held(static_cast<IDispatch*>(object));  // 2 references
    // A plain pointer, which adds no reference to the count checked below.
    IDispatch* raw = object;
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_DISPATCH;
    byref.ppdispVal = &raw;
    Ptr<IDispatch> got = ToObject(byref);
    EXPECT_EQ(got.get(), object);
    // The four are the one from creation, `held`, `got` and this AddRef.
    EXPECT_EQ(object->AddRef(), 4u);
    object->Release();
  }
  // `held` and `got` have given theirs back at the end of the block, so only the reference from
  // creation is left.
  EXPECT_EQ(object->Release(), 0u);
}

TEST(CallTest, FindsNamesWithoutCaseAndPassesArgumentsInOrder) {
  // Adopt takes over the reference from creation; the Ptr constructor would add a second that
  // nobody releases.
  auto object = Ptr<IDispatch>::Adopt(new Recorder);
  EXPECT_EQ(ToValue(CallMethod(object.get(), "WRITE", {Variant("x")}).raw()).ToText(), "ok");
  PutProperty(object.get(), "cookies", {Variant("name")}, Variant("value"));
  auto* recorder = static_cast<Recorder*>(object.get());
  ASSERT_EQ(recorder->calls.size(), 2u);
  // Member 0, flag 1 (DISPATCH_METHOD), one argument.
  EXPECT_EQ(recorder->calls[0], "0/1|x");
  // Flag 4 is DISPATCH_PROPERTYPUT. The name comes before the value again, although CallId passes
  // them reversed.
  EXPECT_EQ(recorder->calls[1], "1/4|name|value");
}

TEST(CallTest, ErrorsCrossTheBoundaryWithNumberAndDescription) {
  auto object = Ptr<IDispatch>::Adopt(new Recorder);
  try {
    CallMethod(object.get(), "Fail");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    // The number travels as scode 0x800A0BCD and is turned back into 3021.
    EXPECT_EQ(e.number(), 3021);
    EXPECT_EQ(e.description(), "no current row");
  }
  try {
    // This fails in the name lookup, so Dispatch is never reached.
    CallMethod(object.get(), "Nope");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), kObjectDoesNotSupport);
  }
  try {
    CallMethod(nullptr, "Write");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kObjectNotSet);
  }
}

// Any exception, not only our own error type, stops at the callee's edge: a library exception
// crossing the binary interface would end the caller's process.
TEST(CallTest, AnyExceptionBecomesAFailedCallWithItsDescription) {
  auto object = Ptr<IDispatch>::Adopt(new Recorder);
  try {
    CallMethod(object.get(), "OutOfRange");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    // E_FAIL lies outside 0 to 65535, so it is carried as it stands in both directions.
    EXPECT_EQ(ScodeFromErrorNumber(e.number()), E_FAIL);
    // The wording is the standard library's own, so only a word of it is looked for.
    EXPECT_NE(e.description().find("range"), std::string::npos) << e.description();
  }

  const auto out_of_range = [] { (void)std::string("ab").at(5); };
  EXCEPINFO excep{};
  EXPECT_EQ(CallGuarded(&excep, out_of_range), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_FAIL);
  ASSERT_NE(excep.bstrDescription, nullptr);
  EXPECT_NE(SysStringLen(excep.bstrDescription), 0u);
  // Here the test is the caller of the guarded body, so it must free the description itself.
  SysFreeString(excep.bstrDescription);
  EXPECT_EQ(CallGuarded(nullptr, out_of_range), E_FAIL);
  // An int is no std::exception and lands in the catch-all branch.
  EXPECT_EQ(CallGuarded(nullptr, [] { throw 42; }), E_FAIL);
  // std::bad_alloc is also a std::exception; its own handler comes first and keeps it apart from
  // E_FAIL.
  EXPECT_EQ(CallGuarded(nullptr, [] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(CallGuarded(nullptr, [] {}), S_OK);
}

TEST(ScodeTest, ErrorNumbersRoundTrip) {
  // The first four take the 0x800A0000 form, with 65535 as its upper limit (0x800AFFFF). The other
  // three lie outside that range and pass unchanged.
  for (long n : {0L, 91L, 3021L, 65535L, -1L, 70000L, -2147352567L}) {
    EXPECT_EQ(ErrorNumberFromScode(ScodeFromErrorNumber(n)), n) << n;
  }
  // 91 becomes 0x800A005B, whose top bit marks a failure; the bare 91 would read as success.
  EXPECT_TRUE(FAILED(ScodeFromErrorNumber(91)));
}

}  // namespace
}  // namespace com
