#include "pagehost/page_run.h"

#include <algorithm>

#include <cstdio>
#include <memory>

#include "base/error.h"
#include "pagehost/failure_text.h"
#include "pagehost/page_objects.h"
#include "pagehost/request_log.h"
#include "platform/com/com_call.h"
#include "platform/loop/log.h"

namespace pagehost {
namespace {

// onstartpage takes the context by reference (in and out): the component may replace it.
com::Variant ByReference(com::IDispatch** object) {
  com::Variant ref;
  ref.get()->vt = VT_BYREF | VT_DISPATCH;
  ref.get()->ppdispVal = object;
  return ref;
}

// Whether a failure's description carries a driver's diagnostic, "[08001] ...", as the record
// store writes every one: the failure was the database's.
bool HoldsSqlState(const std::string& description) {
  for (size_t at = description.find('['); at != std::string::npos;
       at = description.find('[', at + 1)) {
    if (at + 6 < description.size() && description[at + 6] == ']' &&
        std::all_of(description.begin() + static_cast<long>(at) + 1,
                    description.begin() + static_cast<long>(at) + 6,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); })) {
      return true;
    }
  }
  return false;
}

}  // namespace

com::Ptr<com::IDispatch> CreatePageObject(com::IClassFactory* factory) {
  com::Ptr<com::IDispatch> object;
  const com::HRESULT hr =
      factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive()));
  if (FAILED(hr) || !object) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw base::Error(com::kCannotCreateObject,
                      std::string("ActiveX component can't create object (") + code + ")");
  }
  return object;
}

HttpReply RunPage(com::IClassFactory* factory, const std::string& operation,
                  const PageRequest& request, const HostConfig& config) {
  auto state = std::make_shared<PageState>();
  state->request = request;
  const com::Ptr<com::IDispatch> object = CreatePageObject(factory);
  com::Ptr<com::IDispatch> context = MakeScriptingContext(state, &config.application);
  com::IDispatch* context_ref = context.get();
  com::CallMethod(object.get(), "onstartpage", {ByReference(&context_ref)});
  std::string result;
  try {
    result = com::ToValue(com::CallMethod(object.get(), operation).raw()).ToText();
  } catch (const std::exception&) {
    // The page ends either way: the thread's binding must not outlive it.
    try {
      com::CallMethod(object.get(), "onendpage");
    } catch (const std::exception&) {  // the operation's failure is the one to report
    }
    throw;
  }
  com::CallMethod(object.get(), "onendpage");
  return PageReply(state->output, result, config.codepage);
}

HttpReply AnswerPage(const PageRunner& run, const std::string& operation, const RawRequest& raw,
                     const HostConfig& config, const std::vector<std::string>& secrets,
                     const std::string& request_id) noexcept {
  try {
    try {
      return run(operation, ReadPageRequest(raw, config), config);
    } catch (const std::exception& failure) {
      const base::Error error = base::ErrorOf(failure);
      const std::string description = WithoutSecrets(error.description(), secrets);
      platform::LogLine(
          platform::Priority::kError,
          FailureLine(request_id, raw.target, base::Error(error.number(), description)));
      HttpReply failed =
          FailureReply(base::Error(error.number(), WithoutConnectionDetails(description)),
                       request_id, config.codepage);
      failed.log = " outcome=error";
      failed.database_error = HoldsSqlState(error.description());
      return failed;
    }
  } catch (...) {  // no memory left to tell of the failure, or a failure that is no exception
    HttpReply bare;
    bare.status = 500;
    return bare;
  }
}

}  // namespace pagehost
