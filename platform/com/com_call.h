// The small C++ API over the COM binary interfaces of com.h that the component and its hosts are
// written against, the same on Linux and on Windows: text across the boundary (BSTR and OLECHAR
// names, UTF-16 on Windows, UTF-8 on Linux, the program's UTF-8 either side), owning wrappers for
// VARIANT and interface pointers, conversion between VARIANT and the value model, calling a
// member by name (GetIDsOfNames, falling back to IDispatchEx::GetDispID, then Invoke), and the
// callee's edge that keeps C++ exceptions from crossing the boundary. The objects themselves:
// com_object.h.
//
// Errors cross the boundary as EXCEPINFO: a callee turns a base::Error into DISP_E_EXCEPTION
// with its number and description (FillExcepInfo); Call turns a failed Invoke back into a
// base::Error with the same number and description. C++ exceptions never cross the boundary:
// every callee runs its work through CallGuarded.
//
// Thread rule: a Variant or Ptr belongs to one thread at a time.
#ifndef KAVRO_PLATFORM_COM_COM_CALL_H_
#define KAVRO_PLATFORM_COM_COM_CALL_H_

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/value.h"
#include "platform/com/com.h"

namespace com {

// The error numbers used for failed calls that carry no EXCEPINFO.
constexpr long kObjectDoesNotSupport = 438;  // unknown member name
constexpr long kCannotCreateObject = 429;    // a class that is not registered or will not load

// ---- Text -------------------------------------------------------------------------------------

// Text of the system's interfaces: a name for GetIDsOfNames, a BSTR's characters.
using OleText = std::basic_string<OLECHAR>;

// `utf8` as the interfaces' text. Bytes that are not UTF-8 throw base::Error (kTypeMismatch) on
// Windows; on Linux the text is the same bytes.
OleText ToOleText(std::string_view utf8);
// The interfaces' text as UTF-8; UTF-16 that is no text (a surrogate without its pair) throws
// base::Error (kTypeMismatch).
std::string FromOleText(const OLECHAR* text, size_t length);
// A BSTR's text (a null BSTR is the empty text).
inline std::string BstrText(BSTR text) { return FromOleText(text, SysStringLen(text)); }
// A new BSTR holding `utf8`, for the receiver to free; throws std::bad_alloc.
BSTR AllocBstr(std::string_view utf8);

// An owned VARIANT, cleared on destruction.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(const base::Value& value);
  explicit Variant(std::string_view text);
  explicit Variant(const char* text) : Variant(std::string_view(text)) {}
  explicit Variant(const std::string& text) : Variant(std::string_view(text)) {}
  explicit Variant(IDispatch* object);  // takes one more reference; null is Nothing
  // Takes over a raw variant (e.g. an [out] result); `raw` is left VT_EMPTY.
  static Variant Adopt(VARIANT* raw);

  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() { VariantClear(&v_); }

  const VARIANT& raw() const { return v_; }
  VARIANT* get() { return &v_; }
  // Clears the variant and hands out its address for an [out] parameter.
  VARIANT* Receive();
  // Hands the contents to the caller (for an [out] parameter of our own); leaves VT_EMPTY.
  void DetachTo(VARIANT* out);

  VARTYPE vt() const { return v_.vt; }

 private:
  VARIANT v_;
};

// An owned interface pointer.
template <typename T>
class Ptr {
 public:
  Ptr() = default;
  // Takes one more reference.
  explicit Ptr(T* p) : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  // Takes over a reference the caller already holds.
  static Ptr Adopt(T* p) {
    Ptr result;
    result.p_ = p;
    return result;
  }
  Ptr(const Ptr& other) : Ptr(other.p_) {}
  Ptr& operator=(const Ptr& other) {
    Ptr copy(other);
    swap(copy);
    return *this;
  }
  Ptr(Ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ptr& operator=(Ptr&& other) noexcept {
    Ptr moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Ptr() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(Ptr& other) noexcept { std::swap(p_, other.p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Clears and hands out the address for an [out] interface pointer.
  T** Receive() {
    Reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A variant's value in the value model; a VT_BYREF variant is read through. Objects and other
// kinds fail with kTypeMismatch. VT_BOOL gives a 16-bit whole number (-1 / 0).
base::Value ToValue(const VARIANT& v);
// A variant's object: VT_DISPATCH (or VT_BYREF to a VT_DISPATCH or a VARIANT holding one); null
// for VT_EMPTY / VT_NULL / Nothing. Other kinds fail with kTypeMismatch.
Ptr<IDispatch> ToObject(const VARIANT& v);
// A copy of the variant with any VT_BYREF read through.
Variant Deref(const VARIANT& v);

// Calls member `name` of `object` (found by FindMember) with `args` in their natural order (the
// last one is the value of a property put). Throws base::Error: kObjectNotSet for a null object,
// kObjectDoesNotSupport for an unknown name, the EXCEPINFO's number and description for
// DISP_E_EXCEPTION, and for any other failure the HRESULT itself as the number.
Variant Call(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args = {});
inline Variant CallMethod(IDispatch* object, std::string_view name,
                          std::vector<Variant> args = {}) {
  return Call(object, name, DISPATCH_METHOD, std::move(args));
}
inline Variant GetProperty(IDispatch* object, std::string_view name,
                           std::vector<Variant> args = {}) {
  return Call(object, name, DISPATCH_PROPERTYGET, std::move(args));
}
// object.name(args...) = value
void PutProperty(IDispatch* object, std::string_view name, std::vector<Variant> args,
                 Variant value);

// The same through a dispatch id already known (no name lookup).
Variant CallId(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args = {});

// The text a value stands for: a text as it is; an object's default member (DISPID_VALUE, read
// without arguments), as a script's change of type to text would take it; nullopt for Null, which
// is no text; the empty text for Empty. Other kinds as the value model joins them.
std::optional<std::string> TextOf(const Variant& value);

// Callee side: stores the error in `excep` (may be null) and returns DISP_E_EXCEPTION.
HRESULT FillExcepInfo(const base::Error& error, EXCEPINFO* excep);

// A vtable call's failure for the caller's GetErrorInfo (Windows: the thread's IErrorInfo, which
// the system's Invoke turns into EXCEPINFO; Linux has no such object and keeps nothing). Never
// throws.
void RecordErrorInfo(const base::Error& error) noexcept;

// The callee's edge: runs `body` and returns S_OK, or turns whatever it throws into a failure
// HRESULT so that no C++ exception crosses the binary interface. A base::Error keeps its number
// and description, a std::bad_alloc is E_OUTOFMEMORY, anything else is E_FAIL with its
// description. With `excep` the failure is DISP_E_EXCEPTION carrying number and description (an
// Invoke); without it the HRESULT itself says what failed (a vtable call) and RecordErrorInfo
// keeps the number and description.
template <typename Body>
HRESULT CallGuarded(EXCEPINFO* excep, Body&& body) noexcept {
  try {
    try {
      body();
      return S_OK;
    } catch (const base::Error& error) {
      if (excep != nullptr) return FillExcepInfo(error, excep);
      RecordErrorInfo(error);
      // A driver's native code may be positive, which would read as success.
      const SCODE scode = ScodeFromErrorNumber(error.number());
      return FAILED(scode) ? scode : E_FAIL;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& failure) {
      const base::Error error(E_FAIL, failure.what());
      if (excep != nullptr) return FillExcepInfo(error, excep);
      RecordErrorInfo(error);
      return E_FAIL;
    } catch (...) {
      const base::Error error(E_FAIL, "unknown failure");
      if (excep != nullptr) return FillExcepInfo(error, excep);
      RecordErrorInfo(error);
      return E_FAIL;
    }
  } catch (...) {  // filling in the EXCEPINFO itself ran out of memory
    return E_OUTOFMEMORY;
  }
}
// Caller side: the error a failed Invoke reports; frees the EXCEPINFO's texts.
base::Error ErrorFromInvoke(HRESULT hr, EXCEPINFO* excep);

// Member names are matched without regard to case (ASCII letters).
bool NamesEqual(std::string_view a, std::string_view b);
bool NamesEqual(const OLECHAR* name, std::string_view ascii);

// The dispatch id of member `name`: GetIDsOfNames, or where an object does not offer that (a
// script engine's own objects), IDispatchEx::GetDispID without regard to case. Throws
// base::Error: kObjectNotSet for a null object, kObjectDoesNotSupport for an unknown name.
DISPID FindMember(IDispatch* object, std::string_view name);

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_CALL_H_
