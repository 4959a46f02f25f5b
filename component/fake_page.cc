#include "component/fake_page.h"

#include "base/error.h"
#include "platform/com/asp.h"
#include "platform/com/com_object.h"

namespace component {

namespace {

std::string Arg(const std::vector<com::Variant>& args, size_t i) {
  if (i >= args.size()) throw base::Error(450, "Wrong number of arguments");
  return com::ToValue(args[i].raw()).ToText();
}

std::string Find(const std::map<std::string, std::string>& map, const std::string& name,
                 bool* found) {
  for (const auto& [key, value] : map) {
    if (com::NamesEqual(key, name)) {
      *found = true;
      return value;
    }
  }
  *found = false;
  return {};
}

class FakeObject : public com::DispatchObject {
 public:
  FakeObject(std::string object_name, std::vector<std::string> names,
             std::shared_ptr<FakePageState> state)
      : DispatchObject(names),
        object_name_(std::move(object_name)),
        names_(std::move(names)),
        state_(std::move(state)) {}

 protected:
  com::Variant Dispatch(size_t index, com::WORD flags, std::vector<com::Variant>& args) override {
    state_->calls.push_back(object_name_ + "." + names_[index]);
    return Answer(names_[index], flags, args, *state_);
  }
  virtual com::Variant Answer(const std::string& member, com::WORD flags,
                              std::vector<com::Variant>& args, FakePageState& state) = 0;

 private:
  std::string object_name_;
  std::vector<std::string> names_;
  std::shared_ptr<FakePageState> state_;
};

class FakeResponse final : public FakeObject {
 public:
  explicit FakeResponse(std::shared_ptr<FakePageState> state)
      : FakeObject("Response", {"Write", "End", "Cookies", "AppendToLog"}, std::move(state)) {}

 protected:
  com::Variant Answer(const std::string& member, com::WORD flags, std::vector<com::Variant>& args,
                      FakePageState& state) override {
    if (member == "Write") {
      if (!state.ended) state.writes.push_back(Arg(args, 0));
    } else if (member == "End") {
      state.ended = true;
    } else if (member == "AppendToLog") {
      state.log.push_back(Arg(args, 0));
    } else if ((flags & com::DISPATCH_PROPERTYPUT) != 0) {
      state.set_cookies.emplace_back(Arg(args, 0), Arg(args, 1));
    } else {
      throw base::Error(438, "Object doesn't support this property or method");
    }
    return {};
  }
};

class FakeRequest final : public FakeObject {
 public:
  explicit FakeRequest(std::shared_ptr<FakePageState> state)
      : FakeObject("Request", {"Item", "Cookies", "ServerVariables"}, std::move(state)) {}

 protected:
  com::Variant Answer(const std::string& member, com::WORD /*flags*/,
                      std::vector<com::Variant>& args, FakePageState& state) override {
    const std::string name = Arg(args, 0);
    if (state.unreadable.count(name) != 0) return com::Variant(base::Value::Null());
    bool found = false;
    if (member == "Cookies") return com::Variant(Find(state.cookies, name, &found));
    if (member == "ServerVariables") {
      return com::Variant(Find(state.server_variables, name, &found));
    }
    for (const auto* map : {&state.query, &state.form, &state.cookies, &state.server_variables}) {
      std::string value = Find(*map, name, &found);
      if (found) return com::Variant(value);
    }
    return com::Variant(std::string_view());
  }
};

class FakeApplication final : public FakeObject {
 public:
  explicit FakeApplication(std::shared_ptr<FakePageState> state)
      : FakeObject("Application", {"Value"}, std::move(state)) {}

 protected:
  com::Variant Answer(const std::string& /*member*/, com::WORD /*flags*/,
                      std::vector<com::Variant>& args, FakePageState& state) override {
    const auto it = state.application.find(Arg(args, 0));
    return it == state.application.end() ? com::Variant() : com::Variant(it->second);
  }
};

class FakeEmpty final : public FakeObject {
 public:
  FakeEmpty(std::string name, std::shared_ptr<FakePageState> state)
      : FakeObject(std::move(name), {}, std::move(state)) {}

 protected:
  com::Variant Answer(const std::string&, com::WORD, std::vector<com::Variant>&,
                      FakePageState&) override {
    return {};
  }
};

class FakeContext final : public FakeObject {
 public:
  explicit FakeContext(const std::shared_ptr<FakePageState>& state)
      : FakeObject("ScriptingContext", {"Response", "Request", "Server", "Application", "Session"},
                   state),
        response_(com::Ptr<com::IDispatch>::Adopt(new FakeResponse(state))),
        request_(com::Ptr<com::IDispatch>::Adopt(new FakeRequest(state))),
        server_(com::Ptr<com::IDispatch>::Adopt(new FakeEmpty("Server", state))),
        application_(com::Ptr<com::IDispatch>::Adopt(new FakeApplication(state))),
        session_(com::Ptr<com::IDispatch>::Adopt(new FakeEmpty("Session", state))) {}

 protected:
  com::Variant Answer(const std::string& member, com::WORD /*flags*/,
                      std::vector<com::Variant>& /*args*/, FakePageState& /*state*/) override {
    if (member == "Response") return com::Variant(response_.get());
    if (member == "Request") return com::Variant(request_.get());
    if (member == "Server") return com::Variant(server_.get());
    if (member == "Application") return com::Variant(application_.get());
    return com::Variant(session_.get());
  }

 private:
  com::Ptr<com::IDispatch> response_, request_, server_, application_, session_;
};

}  // namespace

std::string FakePageState::Output() const {
  std::string out;
  for (const std::string& w : writes) out += w;
  return out;
}

com::Ptr<com::IDispatch> MakeFakeContext(const std::shared_ptr<FakePageState>& state) {
  return com::Ptr<com::IDispatch>::Adopt(new FakeContext(state));
}

}  // namespace component
