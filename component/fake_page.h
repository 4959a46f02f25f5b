// Fake page objects for the component's tests: a scripting context whose Response, Request,
// Server, Application and Session answer the calls of platform/com/asp.h from a plain state that
// the test fills and inspects.
#ifndef KAVRO_COMPONENT_FAKE_PAGE_H_
#define KAVRO_COMPONENT_FAKE_PAGE_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/value.h"
#include "platform/com/com_call.h"

namespace component {

struct FakePageState {
  // What the request carries.
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> form;
  std::map<std::string, std::string> cookies;
  std::map<std::string, std::string> server_variables;  // names compared without case
  std::map<std::string, base::Value> application;
  // Names whose value is no text (the host answers them Null), wherever the page asks for them.
  std::set<std::string> unreadable;
  // What the component did to the response.
  std::vector<std::string> writes;
  bool ended = false;
  std::vector<std::pair<std::string, std::string>> set_cookies;
  std::vector<std::string> log;  // every AppendToLog
  // Every member call, as "Object.Member".
  std::vector<std::string> calls;

  std::string Output() const;  // the writes joined
};

// A scripting context over `state`; the caller holds its one reference.
com::Ptr<com::IDispatch> MakeFakeContext(const std::shared_ptr<FakePageState>& state);

}  // namespace component

#endif  // KAVRO_COMPONENT_FAKE_PAGE_H_
