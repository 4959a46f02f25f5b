/*
 * Runs one VBScript page in the system's script engine, with ASP objects around it, and gathers
 * what came of it. RunScriptPage offers the objects to the engine through ScriptSite, runs the
 * text, closes the engine and then ends the objects the page created. StandObject and ScriptSite
 * write into one PageResult, while written text and cookies collect in the page state and are
 * copied last. The calling thread must have initialized COM. Page lives on RunScriptPage's stack,
 * and the objects hold raw pointers into it, so none of them may be used after the return.
 */
#include "tests/aspstand/script_page_win32.h"

#include <activscp.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/wide_text.h"
#include "pagehost/page_objects.h"
#include "platform/com/asp.h"
#include "platform/com/com_call.h"
#include "platform/com/com_object.h"

namespace aspstand {
namespace {

using com::Ptr;
using com::Variant;

// {B54F3741-5B07-11CF-A4B0-00AA004A55E8}: the system's VBScript engine.
constexpr CLSID kClsidVBScript = {
    0xB54F3741, 0x5B07, 0x11CF, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};

constexpr long kCannotCreateObject = com::kCannotCreateObject;

// What the objects of one page share: the context its objects are started with, the objects
// Server.CreateObject made (each ended at the page's end), what the script reported.
struct Page {
  Ptr<IDispatch> context;
  // In order of creation. The reference held here keeps an object alive until the page's end, even
  // when the script has dropped its own variable.
  std::vector<Ptr<IDispatch>> created;
  PageResult result;
};

// Holds the address of the caller's pointer and takes no reference, so that pointer variable must
// outlive the call that gets the Variant.
Variant ByReference(IDispatch** object) {
  Variant ref;
  ref.get()->vt = VT_BYREF | VT_DISPATCH;
  ref.get()->ppdispVal = object;
  return ref;
}

// Calls the page-event method `name` when the object has one, as ASP does.
void CallPageEvent(IDispatch* object, const char* name, std::vector<Variant> args) {
  DISPID id = DISPID_UNKNOWN;
  try {
    id = com::FindMember(object, name);
  } catch (const base::Error& error) {
    // Only the lookup is inside the try. An error that the method itself raises must reach the
    // caller and not be taken for a method that is absent.
    if (error.number() == com::kObjectDoesNotSupport) return;
    throw;
  }
  com::CallId(object, id, DISPATCH_METHOD, std::move(args));
}

void Expect(const std::vector<Variant>& args, size_t count) {
  if (args.size() != count) {
    throw base::Error(pagehost::kWrongArguments,
                      "Wrong number of arguments or invalid property assignment");
  }
}

// Server: CreateObject as ASP's; the encoders are the page host's.
class ServerObject : public com::DispatchObject {
 public:
  // The order of these names sets the index that Dispatch receives: 0 is CreateObject, 1
  // URLEncode, 2 HTMLEncode.
  explicit ServerObject(Page* page)
      : DispatchObject({"CreateObject", "URLEncode", "HTMLEncode"}), page_(page) {}

 protected:
  Variant Dispatch(size_t index, WORD /*flags*/, std::vector<Variant>& args) override {
    Expect(args, 1);
    // The encoders are passed on to the context's own Server object, so a page gets the same
    // encoding here as under the page host.
    if (index != 0) {
      const Ptr<IDispatch> server = asp::ContextObject(page_->context.get(), asp::kServer);
      return com::CallMethod(server.get(), index == 1 ? "URLEncode" : "HTMLEncode", {args[0]});
    }
    const std::wstring progid = base::WideFromUtf8(com::TextOf(args[0]).value_or(""));
    CLSID clsid{};
    Ptr<IDispatch> object;
    // An unknown ProgID, a failed creation and a null object all give the script the same error.
    // The order matters, because the class id is valid only once the first call has succeeded.
    if (FAILED(CLSIDFromProgID(progid.c_str(), &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(object.Receive()))) ||
        !object) {
      throw base::Error(kCannotCreateObject, "ActiveX component can't create object");
    }
    // A local copy, because the event gets the address of a pointer: a callee that writes through
    // it changes this variable and not the page's context.
    IDispatch* context = page_->context.get();
    CallPageEvent(object.get(), "OnStartPage", {ByReference(&context)});
    // Recorded only after OnStartPage has returned. An object whose OnStartPage throws is not
    // counted, gets no OnEndPage and is released here.
    page_->created.push_back(object);
    ++page_->result.objects_created;
    return Variant(object.get());
  }

 private:
  Page* page_;
};

// Stand: how the page script hands its outcome to the host.
class StandObject : public com::DispatchObject {
 public:
  explicit StandObject(PageResult* result) : DispatchObject({"Result", "Error"}), result_(result) {}

 protected:
  Variant Dispatch(size_t index, WORD /*flags*/, std::vector<Variant>& args) override {
    if (index == 0) {
      Expect(args, 1);
      result_->has_result = true;
      // Empty and Null are told apart by kind alone, and both leave the result text as it was.
      // Anything else is turned into text.
      const VARTYPE vt = args[0].vt();
      if (vt == VT_EMPTY) {
        result_->result_kind = "empty";
      } else if (vt == VT_NULL) {
        result_->result_kind = "null";
      } else {
        result_->result_kind = "text";
        result_->result = com::TextOf(args[0]).value_or("");
      }
      return {};
    }
    Expect(args, 2);
    // Does not clear an earlier result: a script that calls both Result and Error leaves both
    // flags set.
    result_->has_error = true;
    result_->error_number = static_cast<long>(com::ToValue(args[0].raw()).AsNumber());
    result_->error_description = com::ToValue(args[1].raw()).ToText();
    return {};
  }

 private:
  PageResult* result_;
};

struct NamedItem {
  std::wstring name;
  Ptr<IDispatch> object;
};

// The engine's view of the page: its named items, and where its own errors go.
class ScriptSite final : public com::Object<IActiveScriptSite> {
 public:
  ScriptSite(std::vector<NamedItem> items, PageResult* result)
      : items_(std::move(items)), result_(result) {}

  // With E_NOTIMPL the engine falls back on the system's locale.
  HRESULT STDMETHODCALLTYPE GetLCID(LCID* /*lcid*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item,
                                        ITypeInfo** info) override {
    // Both outputs are cleared first, so that every failing return leaves the engine with null
    // pointers.
    if (info != nullptr) *info = nullptr;
    if (item != nullptr) *item = nullptr;
    // Only objects are served. A request for type information alone is answered as not found.
    if ((mask & SCRIPTINFO_IUNKNOWN) == 0) return TYPE_E_ELEMENTNOTFOUND;
    if (item == nullptr) return E_POINTER;
    for (const NamedItem& named : items_) {
      if (named.name == name) {
        // The engine receives a reference of its own and releases it later; without this the
        // object could be freed while still in use here.
        named.object->AddRef();
        *item = named.object.get();
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override {
    if (version != nullptr) *version = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT* /*result*/,
                                              const EXCEPINFO* /*excep*/) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE /*state*/) override { return S_OK; }
  // Called for errors that the script did not handle itself. Errors skipped by On Error Resume
  // Next stay in the script's Err.
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
    EXCEPINFO excep{};
    if (error == nullptr || FAILED(error->GetExceptionInfo(&excep))) return S_OK;
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetSourcePosition(&context, &line, &column);
    const base::Error failure = com::ErrorFromInvoke(DISP_E_EXCEPTION, &excep);
    result_->script_error = "line " + std::to_string(line + 1) + ": " +
                            std::to_string(failure.number()) + " " + failure.description();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

 protected:
  bool Answers(REFIID riid) const override { return riid == __uuidof(IActiveScriptSite); }

 private:
  // Private, so that a site cannot live on the stack or be deleted directly; its lifetime is left
  // to its references.
  ~ScriptSite() override = default;
  const std::vector<NamedItem> items_;
  PageResult* result_;
};

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw base::Error(hr, std::string("script engine: ") + what + " failed");
}

}  // namespace

PageResult RunScriptPage(const std::string& script, const pagehost::PageRequest& request,
                         const pagehost::Variables& application) {
  // Shared with the context's objects, which write to it while the script runs; this reference
  // lets the output be read afterwards.
  auto state = std::make_shared<pagehost::PageState>();
  state->request = request;
  Page page;
  page.context = pagehost::MakeScriptingContext(state, &application);
  IDispatch* context = page.context.get();
  std::vector<NamedItem> items = {
      {L"Response", asp::ContextObject(context, asp::kResponse)},
      {L"Request", asp::ContextObject(context, asp::kRequest)},
      {L"Application", asp::ContextObject(context, asp::kApplication)},
      {L"Session", asp::ContextObject(context, asp::kSession)},
      {L"Server", Ptr<IDispatch>::Adopt(new ServerObject(&page))},
      {L"Stand", Ptr<IDispatch>::Adopt(new StandObject(&page.result))},
  };
  // The names are copied because the items are moved into the site before the engine is told the
  // names.
  std::vector<std::wstring> names;
  names.reserve(items.size());
  for (const NamedItem& item : items) names.push_back(item.name);

  Ptr<IActiveScript> engine;
  Check(CoCreateInstance(kClsidVBScript, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                         reinterpret_cast<void**>(engine.Receive())),
        "CoCreateInstance(VBScript)");
  Ptr<IActiveScriptParse64> parse;
  Check(engine->QueryInterface(__uuidof(IActiveScriptParse64),
                               reinterpret_cast<void**>(parse.Receive())),
        "QueryInterface(IActiveScriptParse)");
  const Ptr<ScriptSite> site =
      Ptr<ScriptSite>::Adopt(new ScriptSite(std::move(items), &page.result));
  // The site must be set before the named items are added, as the engine asks the site for the
  // object behind each name.
  Check(engine->SetScriptSite(site.get()), "SetScriptSite");
  Check(parse->InitNew(), "InitNew");
  for (const std::wstring& name : names) {
    Check(engine->AddNamedItem(name.c_str(), SCRIPTITEM_ISVISIBLE), "AddNamedItem");
  }
  const std::wstring code = base::WideFromUtf8(script);
  EXCEPINFO excep{};
  // The engine is not started yet, so this compiles the text and queues its top-level code. The
  // code runs when the state becomes connected.
  const HRESULT parsed =
      parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &excep);
  // The site has often recorded the error already, with its line; this fills in a description only
  // when it has not.
  if (FAILED(parsed) && page.result.script_error.empty()) {
    page.result.script_error = com::ErrorFromInvoke(parsed, &excep).description();
  }
  if (SUCCEEDED(parsed)) engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  // Closing makes the engine let go of the site and the named items, so no script code runs any
  // more when the created objects are ended.
  engine->Close();
  parse.Reset();
  engine.Reset();

  // The page's end, as ASP ends it: every object the page made hears OnEndPage.
  for (const Ptr<IDispatch>& object : page.created) CallPageEvent(object.get(), "OnEndPage", {});
  page.created.clear();
  // Copied only after the objects were ended and released, so that anything they write in
  // OnEndPage is included.
  page.result.output = state->output;
  return page.result;
}

}  // namespace aspstand
