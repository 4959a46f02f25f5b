// C++ conveniences over the COM binary interfaces of com.h, used on both sides of the boundary:
// owning wrappers for VARIANT and interface pointers, conversion between VARIANT and the value
// model, calling a member by name (GetIDsOfNames, then Invoke), and the callee's edge that keeps
// C++ exceptions from crossing the boundary. The objects themselves: com_object.h.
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

// Calls member `name` of `object` with `args` in their natural order (the last one is the value
// of a property put). Throws base::Error: kObjectNotSet for a null object, kObjectDoesNotSupport
// for an unknown name, the EXCEPINFO's number and description for DISP_E_EXCEPTION, and for any
// other failure the HRESULT itself as the number.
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

// Callee side: stores the error in `excep` (may be null) and returns DISP_E_EXCEPTION.
HRESULT FillExcepInfo(const base::Error& error, EXCEPINFO* excep);

// The callee's edge: runs `body` and returns S_OK, or turns whatever it throws into a failure
// HRESULT so that no C++ exception crosses the binary interface. A base::Error keeps its number
// and description, a std::bad_alloc is E_OUTOFMEMORY, anything else is E_FAIL with its
// description. With `excep` the failure is DISP_E_EXCEPTION carrying number and description (an
// Invoke); without it the HRESULT itself says what failed (a vtable call).
template <typename Body>
HRESULT CallGuarded(EXCEPINFO* excep, Body&& body) noexcept {
  try {
    try {
      body();
      return S_OK;
    } catch (const base::Error& error) {
      if (excep != nullptr) return FillExcepInfo(error, excep);
      return ScodeFromErrorNumber(error.number());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& failure) {
      if (excep != nullptr) return FillExcepInfo(base::Error(E_FAIL, failure.what()), excep);
      return E_FAIL;
    } catch (...) {
      if (excep != nullptr) return FillExcepInfo(base::Error(E_FAIL, "unknown failure"), excep);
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

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_CALL_H_
