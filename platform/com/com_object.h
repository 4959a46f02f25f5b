// The bodies of IUnknown and IDispatch that every object of ours needs, written once: reference
// counting, QueryInterface for an object whose interfaces form one chain of inheritance (so that
// one pointer serves them all), and an IDispatch without type information whose members are found
// by name in a table. On them stand the component's class and its class factory, the page host's
// page objects and the component's test fakes, the last two through DispatchObject, a simple
// automation object that hands each call to one function.
//
// Thread rule: references are counted atomically, so a reference may be given to another thread;
// what an object does on a call is its own rule.
#ifndef KAVRO_PLATFORM_COM_COM_OBJECT_H_
#define KAVRO_PLATFORM_COM_COM_OBJECT_H_

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace com {

// How an object's references end.
enum class Lifetime {
  // Made with new, which hands the creator the first reference; the last Release deletes it.
  kHeap,
  // Lives as long as its library (a class factory): the count tells only whether a client holds
  // the object, and a Release more than was taken counts for nothing.
  kStatic,
};

// IUnknown for a class of ours that implements `Interface`.
template <typename Interface, Lifetime kLifetime = Lifetime::kHeap>
class Object : public Interface {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT KAVRO_COM_CALL QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || Answers(riid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KAVRO_COM_CALL AddRef() override { return ++refs_; }
  ULONG KAVRO_COM_CALL Release() override {
    if constexpr (kLifetime == Lifetime::kHeap) {
      const ULONG left = --refs_;
      if (left == 0) delete this;
      return left;
    } else {
      ULONG now = refs_.load();
      while (now > 0 && !refs_.compare_exchange_weak(now, now - 1)) {
      }
      return now > 0 ? now - 1 : 0;
    }
  }

  // Whether a client holds a reference to it.
  bool Held() const { return refs_.load() > 0; }

 protected:
  Object() = default;
  virtual ~Object() = default;
  // Whether QueryInterface hands the object out as `riid` (it always does as IUnknown).
  virtual bool Answers(REFIID riid) const = 0;

 private:
  std::atomic<ULONG> refs_{kLifetime == Lifetime::kHeap ? 1u : 0u};
};

// A member of an automation object: its name, found without regard to case, and its dispatch id.
struct Member {
  std::string_view name;
  DISPID id;
};

// GetIDsOfNames over `members`. Only the first name can be found (no named arguments): every
// other, and an unknown first one, gets DISPID_UNKNOWN in its slot and DISP_E_UNKNOWNNAME.
HRESULT FindMemberIds(std::span<const Member> members, LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch but Invoke, for a class of ours that implements `Interface` (IDispatch or an interface
// derived from it): no type information, members found in the table that Members() gives.
template <typename Interface, Lifetime kLifetime = Lifetime::kHeap>
class DispatchBase : public Object<Interface, kLifetime> {
 public:
  HRESULT KAVRO_COM_CALL GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT KAVRO_COM_CALL GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KAVRO_COM_CALL GetIDsOfNames(REFIID /*riid*/, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                       DISPID* ids) override {
    return FindMemberIds(Members(), names, count, ids);
  }

 protected:
  bool Answers(REFIID riid) const override { return riid == IID_IDispatch; }
  virtual std::span<const Member> Members() const = 0;
};

// A simple automation object: its members are the names given to the constructor (dispatch id =
// index + 1), and each call goes to Dispatch, whose base::Error the caller gets back with its
// number and description. A call of DISPID_VALUE goes to the member named as the default one,
// as a script's obj(args) or a change of the object to text would call it (no default: member
// not found). Create with new and wrap the first reference with Ptr<>::Adopt.
class DispatchObject : public DispatchBase<IDispatch> {
 public:
  explicit DispatchObject(std::vector<std::string> names, std::string_view default_member = {});

  HRESULT KAVRO_COM_CALL Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep, UINT* arg_err) override;

 protected:
  // `index` is the member's place in the name table; `args` are in natural order, read through
  // VT_BYREF, the value of a property put last. Throw base::Error to fail.
  virtual Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) = 0;
  std::span<const Member> Members() const override { return members_; }

 private:
  const std::vector<std::string> names_;
  std::vector<Member> members_;  // views of names_
  DISPID default_id_ = DISPID_UNKNOWN;
};

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_OBJECT_H_
