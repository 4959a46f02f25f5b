/*
 * Plays the page side of ASP in memory, so that component code can run without a web server. A
 * call enters through FakeObject::Dispatch, is recorded in the shared FakePageState, and goes on
 * to the subclass's Answer, which reads or changes that state. The context makes its five page
 * objects once, while collections, cookies and value objects are made anew at each access. Each
 * FakeObject shares ownership of the state, so a test can tell from the pointer's use count
 * whether page objects are still held. Nothing locks the state.
 */
#include "component/fake_page.h"

#include <functional>
#include <utility>

#include "base/error.h"
#include "platform/com/asp.h"
#include "platform/com/com_object.h"

namespace component {

namespace {

// Argument i as text. A missing argument raises 450, the number VBScript uses for a wrong argument
// count.
std::string Arg(const std::vector<com::Variant>& args, size_t i) {
  if (i >= args.size()) throw base::Error(450, "Wrong number of arguments");
  return com::ToValue(args[i].raw()).ToText();
}

// Scans the whole map because the lookup ignores case while the map's own order does not. If two
// keys differ only in case, the first in map order wins. `found` tells a missing name from one
// whose value is empty text, since both return an empty string.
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

// Base of the page objects: records each member call, then leaves the answer to the subclass. The
// index received by Dispatch is a position in the name list given to the constructor, so the base
// class and names_ must hold the same list in the same order.
class FakeObject : public com::DispatchObject {
 public:
  FakeObject(std::string object_name, std::vector<std::string> names,
             std::shared_ptr<FakePageState> state, std::string_view default_member = {})
      : DispatchObject(names, default_member),
        object_name_(std::move(object_name)),
        names_(std::move(names)),
        state_(std::move(state)) {}

 protected:
  com::Variant Dispatch(size_t index, com::WORD flags, std::vector<com::Variant>& args) override {
    // Recorded before the answer is worked out, so a call that ends in an exception still appears
    // in the list.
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

// A value as the page reads it, in ASP's shape: an object whose default member is the text.
class FakeValue final : public com::DispatchObject {
 public:
  explicit FakeValue(com::Variant value)
      : DispatchObject({"Item"}, "Item"), value_(std::move(value)) {}

 protected:
  com::Variant Dispatch(size_t, com::WORD, std::vector<com::Variant>&) override { return value_; }

 private:
  const com::Variant value_;
};

// The temporary Ptr gives up the creation reference when the statement ends, so this relies on the
// Variant holding a reference of its own. The same pattern serves Collection and the cookie
// objects.
com::Variant ValueObject(com::Variant value) {
  return com::Variant(com::Ptr<com::IDispatch>::Adopt(new FakeValue(std::move(value))).get());
}

// The write-cookie of one name: its default member, put with the value, sets the cookie.
class FakeWriteCookie final : public FakeObject {
 public:
  FakeWriteCookie(std::string name, std::shared_ptr<FakePageState> state)
      : FakeObject("Cookie", {"Item"}, std::move(state), "Item"), name_(std::move(name)) {}

 protected:
  com::Variant Answer(const std::string&, com::WORD flags, std::vector<com::Variant>& args,
                      FakePageState& state) override {
    // The flags are a bit mask, so the put bit is tested alone. Reading a write-cookie fails with
    // 438, as for an unsupported member.
    if ((flags & DISPATCH_PROPERTYPUT) == 0) {
      throw base::Error(438, "Object doesn't support this property or method");
    }
    // Appends and never overwrites: setting cookie "a" to "1" and then to "2" leaves both pairs,
    // in that order.
    state.set_cookies.emplace_back(name_, Arg(args, 0));
    return {};
  }

 private:
  std::string name_;
};

// A collection: Item(name), its default member, answers through `answer`.
class FakeCollection final : public FakeObject {
 public:
  using Answerer = std::function<com::Variant(const std::string& name, FakePageState& state,
                                              const std::shared_ptr<FakePageState>& shared)>;
  // The base gets a copy of `state` first, and only then is the parameter moved into shared_;
  // bases are initialized before members, so the base never sees an emptied pointer. The second
  // pointer is needed because the base's is private and an answerer may create objects that share
  // the state.
  FakeCollection(std::string name, std::shared_ptr<FakePageState> state, Answerer answer)
      : FakeObject(std::move(name), {"Item"}, state, "Item"),
        shared_(std::move(state)),
        answer_(std::move(answer)) {}

 protected:
  com::Variant Answer(const std::string&, com::WORD, std::vector<com::Variant>& args,
                      FakePageState& state) override {
    return answer_(Arg(args, 0), state, shared_);
  }

 private:
  std::shared_ptr<FakePageState> shared_;
  Answerer answer_;
};

// Makes a new collection at each access, so two reads of the same member give distinct objects
// over one state.
com::Variant Collection(std::string name, const std::shared_ptr<FakePageState>& state,
                        FakeCollection::Answerer answer) {
  return com::Variant(
      com::Ptr<com::IDispatch>::Adopt(new FakeCollection(std::move(name), state, std::move(answer)))
          .get());
}

class FakeResponse final : public FakeObject {
 public:
  explicit FakeResponse(std::shared_ptr<FakePageState> state)
      : FakeObject("Response", {"Write", "End", "Cookies", "AppendToLog"}, state),
        shared_(std::move(state)) {}

 protected:
  com::Variant Answer(const std::string& member, com::WORD /*flags*/,
                      std::vector<com::Variant>& args, FakePageState& state) override {
    if (member == "Write") {
      // Output after End is dropped, though the call is still recorded: Write "a", End, Write "b"
      // leaves writes holding only "a" and calls holding three entries. AppendToLog has no such
      // check.
      if (!state.ended) state.writes.push_back(Arg(args, 0));
    } else if (member == "End") {
      state.ended = true;
    } else if (member == "AppendToLog") {
      state.log.push_back(Arg(args, 0));
    } else {
      // Cookies is the one member left. Cookies("a") = "1" takes three steps: this collection, its
      // Item("a") giving a FakeWriteCookie, and a put on that object, which adds ("a", "1") to
      // set_cookies.
      return Collection(
          "Response.Cookies", shared_,
          [](const std::string& name, FakePageState&,
             const std::shared_ptr<FakePageState>& shared) {
            return com::Variant(
                com::Ptr<com::IDispatch>::Adopt(new FakeWriteCookie(name, shared)).get());
          });
    }
    return {};
  }

 private:
  std::shared_ptr<FakePageState> shared_;
};

// A value of the request, or Null for a name the test made unreadable.
com::Variant RequestValue(const std::map<std::string, std::string>& map, const std::string& name,
                          FakePageState& state) {
  // Tested before the map, so an unreadable name hides any value stored under it. This match is
  // exact in case, unlike Find: with "id" unreadable, a request for "ID" still reaches the map.
  if (state.unreadable.count(name) != 0) return ValueObject(com::Variant(base::Value::Null()));
  bool found = false;
  std::string value = Find(map, name, &found);
  // A missing name still gives an object, whose default member is an empty Variant; text that is
  // merely empty stays text.
  return ValueObject(found ? com::Variant(value) : com::Variant());
}

class FakeRequest final : public FakeObject {
 public:
  explicit FakeRequest(std::shared_ptr<FakePageState> state)
      : FakeObject("Request", {"Item", "Cookies", "ServerVariables"}, state, "Item"),
        shared_(std::move(state)) {}

 protected:
  com::Variant Answer(const std::string& member, com::WORD /*flags*/,
                      std::vector<com::Variant>& args, FakePageState& state) override {
    if (member == "Cookies") {
      return Collection(
          "Request.Cookies", shared_,
          [](const std::string& name, FakePageState& s, const std::shared_ptr<FakePageState>&) {
            return RequestValue(s.cookies, name, s);
          });
    }
    if (member == "ServerVariables") {
      return Collection(
          "Request.ServerVariables", shared_,
          [](const std::string& name, FakePageState& s, const std::shared_ptr<FakePageState>&) {
            return RequestValue(s.server_variables, name, s);
          });
    }
    const std::string name = Arg(args, 0);
    if (state.unreadable.count(name) != 0) return ValueObject(com::Variant(base::Value::Null()));
    // Request(name) without a collection searches in this order and stops at the first hit: with
    // id=1 in the query and id=2 in the form the answer is 1. Empty text counts as a hit.
    for (const auto* map : {&state.query, &state.form, &state.cookies, &state.server_variables}) {
      bool found = false;
      std::string value = Find(*map, name, &found);
      if (found) return ValueObject(com::Variant(value));
    }
    return ValueObject(com::Variant());
  }

 private:
  std::shared_ptr<FakePageState> shared_;
};

class FakeApplication final : public FakeObject {
 public:
  explicit FakeApplication(std::shared_ptr<FakePageState> state)
      : FakeObject("Application", {"Value"}, std::move(state), "Value") {}

 protected:
  com::Variant Answer(const std::string& /*member*/, com::WORD /*flags*/,
                      std::vector<com::Variant>& args, FakePageState& state) override {
    // The name must match in case here, and the value is returned directly, without the value
    // object that Request wraps around its answers.
    const auto it = state.application.find(Arg(args, 0));
    return it == state.application.end() ? com::Variant() : com::Variant(it->second);
  }
};

// Stands in where a page object must exist but has no members to call; Answer is defined only
// because the base leaves it pure.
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

// Holds one reference to each page object and hands out the same object at every read. The page
// objects do not point back to the context, so it can be released while they stay bound, and no
// reference cycle forms.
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
    // Session is the only name left of the five given to the base.
    return com::Variant(session_.get());
  }

 private:
  com::Ptr<com::IDispatch> response_, request_, server_, application_, session_;
};

}  // namespace

// Joins the writes without separators, so the text is exactly what the page would have sent.
std::string FakePageState::Output() const {
  std::string out;
  for (const std::string& w : writes) out += w;
  return out;
}

com::Ptr<com::IDispatch> MakeFakeContext(const std::shared_ptr<FakePageState>& state) {
  return com::Ptr<com::IDispatch>::Adopt(new FakeContext(state));
}

}  // namespace component
