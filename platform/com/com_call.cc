/*
 * Moves values, objects and errors between the program's types and raw VARIANTs, and makes the
 * late-bound calls that carry them. A call by name goes through Call: FindMember turns the name
 * into a dispatch id, CallId lays out the arguments and invokes, and a failed HRESULT leaves as
 * the base::Error that ErrorFromInvoke builds. TextOf and PutProperty sit on top of that path,
 * while FillExcepInfo is the callee's half of the error exchange. No state is kept between calls.
 */
#include "platform/com/com_call.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/datetime.h"

namespace com {

namespace {

// Touches A to Z only and ignores the locale, so the bytes of a multi-byte UTF-8 character stay as
// they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string HResultText(HRESULT hr) {
  // The longest result takes 28 bytes with its NUL: 19 for the fixed text and 8 hex digits, as in
  // "Automation error 0x80004005".
  char text[48];
  std::snprintf(text, sizeof text, "Automation error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

Variant::Variant(const base::Value& value) {
  VariantInit(&v_);
  switch (value.kind()) {
    case base::ValueKind::kEmpty:
      break;
    case base::ValueKind::kNull:
      v_.vt = VT_NULL;
      break;
    case base::ValueKind::kInt16:
      v_.vt = VT_I2;
      v_.iVal = static_cast<int16_t>(value.int_value());
      break;
    case base::ValueKind::kInt32:
      v_.vt = VT_I4;
      v_.lVal = value.int_value();
      break;
    case base::ValueKind::kDouble:
      v_.vt = VT_R8;
      v_.dblVal = value.double_value();
      break;
    case base::ValueKind::kDateTime:
      v_.vt = VT_DATE;
      v_.date = value.double_value();
      break;
    case base::ValueKind::kText:
      v_.bstrVal = AllocBstr(value.text_value());
      v_.vt = VT_BSTR;
      break;
  }
}

Variant::Variant(std::string_view text) {
  VariantInit(&v_);
  v_.bstrVal = AllocBstr(text);
  v_.vt = VT_BSTR;
}

Variant::Variant(IDispatch* object) {
  VariantInit(&v_);
  v_.vt = VT_DISPATCH;
  v_.pdispVal = object;
  // The destructor's VariantClear releases one reference, so the variant must hold one of its own.
  if (object != nullptr) object->AddRef();
}

Variant Variant::Adopt(VARIANT* raw) {
  Variant result;
  result.v_ = *raw;
  // Resets without clearing: the contents now belong to `result`, and a VariantClear here would
  // free them under it.
  VariantInit(raw);
  return result;
}

Variant::Variant(const Variant& other) {
  // VariantCopy clears its destination first, so v_ must already be a valid variant.
  VariantInit(&v_);
  if (FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&other.v_)))) throw std::bad_alloc();
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other && FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&other.v_))))
    throw std::bad_alloc();
  return *this;
}

Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would free the contents and then keep pointers to them.
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

VARIANT* Variant::Receive() {
  // The callee overwrites an [out] variant without freeing it, so old contents would leak.
  VariantClear(&v_);
  return &v_;
}

// Overwrites `out` without clearing it, so the caller must pass a variant that owns nothing.
void Variant::DetachTo(VARIANT* out) {
  *out = v_;
  VariantInit(&v_);
}

Variant Deref(const VARIANT& v) {
  Variant result;
  switch (v.vt) {
    case VT_BYREF | VT_VARIANT:
      // Follows nested references until a plain value is reached; a null reference reads as
      // VT_EMPTY.
      if (v.pvarVal != nullptr) return Deref(*v.pvarVal);
      return result;
    case VT_BYREF | VT_DISPATCH:
      return Variant(v.ppdispVal != nullptr ? *v.ppdispVal : nullptr);
    case VT_BYREF | VT_BSTR:
      return Variant(BstrText(v.pbstrVal != nullptr ? *v.pbstrVal : nullptr));
    default:
      // VariantCopy would copy such a reference as a bare pointer into the caller's data, so it is
      // refused instead.
      if ((v.vt & VT_BYREF) != 0) {
        throw base::Error(base::kTypeMismatch, "Type mismatch");
      }
      if (FAILED(VariantCopy(result.get(), const_cast<VARIANT*>(&v)))) throw std::bad_alloc();
      return result;
  }
}

base::Value ToValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return {};
    case VT_NULL:
      return base::Value::Null();
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return static_cast<int32_t>(v.lVal);
    case VT_R8:
      return v.dblVal;
    case VT_DATE:
      return base::Value::DateTime(v.date);
    case VT_BSTR:
      return BstrText(v.bstrVal);
    case VT_BOOL:
      return static_cast<int16_t>(v.boolVal);
    case VT_BYREF | VT_VARIANT:
    case VT_BYREF | VT_BSTR:
      // The temporary from Deref lives until ToValue has returned its own value. A referenced
      // VARIANT that holds an object still ends in the type mismatch below.
      return ToValue(Deref(v).raw());
    default:
      throw base::Error(base::kTypeMismatch, "Type mismatch");
  }
}

Ptr<IDispatch> ToObject(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_DISPATCH:
      return Ptr<IDispatch>(v.pdispVal);
    case VT_BYREF | VT_DISPATCH:
      return Ptr<IDispatch>(v.ppdispVal != nullptr ? *v.ppdispVal : nullptr);
    case VT_BYREF | VT_VARIANT:
      if (v.pvarVal != nullptr) return ToObject(*v.pvarVal);
      return {};
    default:
      throw base::Error(base::kTypeMismatch, "Type mismatch");
  }
}

bool NamesEqual(const OLECHAR* name, std::string_view ascii) {
  if (name == nullptr) return false;
  for (const char c : ascii) {
    // OLECHAR may be a signed char; going through its unsigned type makes byte 0xE5 read as 229,
    // not as a negative number. A name shorter than `ascii` stops the loop here, as its
    // terminating 0 differs from the letter.
    const auto got = static_cast<uint32_t>(static_cast<std::make_unsigned_t<OLECHAR>>(*name++));
    if (got > 0x7F || Lower(static_cast<char>(got)) != Lower(c)) return false;
  }
  // The name must end here too: "Cookies2" matches all of "Cookies" but is another name.
  return *name == 0;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

HRESULT FillExcepInfo(const base::Error& error, EXCEPINFO* excep) {
  if (excep != nullptr) {
    // The caller's structure may hold leftovers, so it is zeroed and its old strings are not
    // freed. If AllocBstr then throws, CallGuarded's outer catch answers E_OUTOFMEMORY.
    std::memset(excep, 0, sizeof *excep);
    excep->bstrDescription = AllocBstr(error.what());
    excep->scode = ScodeFromErrorNumber(error.number());
  }
  return DISP_E_EXCEPTION;
}

base::Error ErrorFromInvoke(HRESULT hr, EXCEPINFO* excep) {
  if (hr == DISP_E_EXCEPTION && excep != nullptr) {
    // A callee may put off filling in the texts; this must run before the fields below are read.
    if (excep->pfnDeferredFillIn != nullptr) excep->pfnDeferredFillIn(excep);
    // A callee gives its error in scode or in wCode, the other being 0. An scode of 0x800A0BCD
    // gives 3021.
    const long number =
        excep->scode != 0 ? ErrorNumberFromScode(excep->scode) : static_cast<long>(excep->wCode);
    std::string description = BstrText(excep->bstrDescription);
    // The receiver of an EXCEPINFO owns its three strings. Zeroing the structure afterwards keeps
    // them from being freed twice.
    SysFreeString(excep->bstrDescription);
    SysFreeString(excep->bstrSource);
    SysFreeString(excep->bstrHelpFile);
    std::memset(excep, 0, sizeof *excep);
    return base::Error(number, description);
  }
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) {
    return base::Error(kObjectDoesNotSupport, "Object doesn't support this property or method");
  }
  return base::Error(hr, HResultText(hr));
}

Variant CallId(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args) {
  if (object == nullptr) {
    throw base::Error(base::kObjectNotSet, "Object variable not set");
  }
  // DISPPARAMS holds the arguments last one first.
  std::vector<VARIANT> reversed;
  reversed.reserve(args.size());
  // These are shallow copies that are never cleared; `args` keeps ownership and must outlive the
  // Invoke. For {name, value} the array becomes {value, name}.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->raw());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // Automation requires the new value of a property put to be a named argument with
  // DISPID_PROPERTYPUT. Named arguments come first in the array, which is why the value must be
  // last in `args`.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  Variant result;
  EXCEPINFO excep{};
  UINT arg_err = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                    result.Receive(), &excep, &arg_err);
  if (FAILED(hr)) throw ErrorFromInvoke(hr, &excep);
  return result;
}

DISPID FindMember(IDispatch* object, std::string_view name) {
  if (object == nullptr) {
    throw base::Error(base::kObjectNotSet, "Object variable not set");
  }
  OleText text = ToOleText(name);
  // GetIDsOfNames takes non-const pointers, so it gets the buffer of a local copy, which must live
  // through the call.
  LPOLESTR names[] = {text.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (SUCCEEDED(hr)) return id;
  // An unknown name is a final answer; only other failures, such as E_NOTIMPL, lead to the second
  // lookup.
  if (hr == DISP_E_UNKNOWNNAME) throw ErrorFromInvoke(hr, nullptr);
  // A script engine's object may answer its names only through IDispatchEx.
  Ptr<IDispatchEx> ex;
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(ex.Receive()))) ||
      !ex) {
    throw ErrorFromInvoke(hr, nullptr);
  }
  BSTR bstr = AllocBstr(name);
  const HRESULT found = ex->GetDispID(bstr, fdexNameCaseInsensitive, &id);
  // Freed before the result is checked, because the failure path throws.
  SysFreeString(bstr);
  if (FAILED(found)) throw ErrorFromInvoke(found, nullptr);
  return id;
}

Variant Call(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args) {
  return CallId(object, FindMember(object, name), flags, std::move(args));
}

std::optional<std::string> TextOf(const Variant& value) {
  const VARIANT& raw = value.raw();
  if (raw.vt == VT_DISPATCH || raw.vt == (VT_BYREF | VT_DISPATCH)) {
    const Ptr<IDispatch> object = ToObject(raw);
    if (!object) throw base::Error(base::kObjectNotSet, "Object variable not set");
    // Recurses because a default member may itself be an object; it ends at the first plain value,
    // at Nothing, or with an error.
    return TextOf(CallId(object.get(), DISPID_VALUE, DISPATCH_PROPERTYGET));
  }
  const base::Value plain = ToValue(raw);
  if (plain.IsNull()) return std::nullopt;
  return plain.ToText();
}

void PutProperty(IDispatch* object, std::string_view name, std::vector<Variant> args,
                 Variant value) {
  // The value goes last, where CallId expects it: {"name"} and "value" become {"name", "value"}.
  args.push_back(std::move(value));
  Call(object, name, DISPATCH_PROPERTYPUT, std::move(args));
}

}  // namespace com
