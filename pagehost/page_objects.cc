#include "pagehost/page_objects.h"

#include <utility>

#include "base/text.h"
#include "platform/com/asp.h"
#include "platform/com/com_object.h"

namespace pagehost {
namespace {

using com::Variant;
using com::WORD;

std::string Text(const Variant& v) { return com::ToValue(v.raw()).AsText(); }

// Called before args is indexed, so that a call with too few arguments becomes error 450 and not a
// read past the end of the vector.
void Expect(const std::vector<Variant>& args, size_t count) {
  if (args.size() != count) {
    throw base::Error(kWrongArguments, "Wrong number of arguments or invalid property assignment");
  }
}

[[noreturn]] void Unsupported() {
  throw base::Error(com::kObjectDoesNotSupport, "Object doesn't support this property or method");
}

// The most of one AppendToLog that reaches the access line.
constexpr size_t kLongestLogEntry = 80;

// A variable's text, or VT_EMPTY when it is not set.
Variant VariableOrEmpty(const Variables& variables, const std::string& name) {
  // An empty result and a variable set to empty text stay distinct: the first is VT_EMPTY, the
  // second a string of length 0.
  const auto it = variables.find(name);
  return it == variables.end() ? Variant() : Variant(std::string_view(it->second));
}

// A value as a page reads it: Request(name), a received cookie, a server variable. ASP gives such
// a value as an object whose default member is its text; Item(i) reads one of several values of
// the name (from 1) and Count tells how many there are.
class ValueObject : public com::DispatchObject {
 public:
  explicit ValueObject(PageValue value)
      : DispatchObject({std::string(asp::kItem), std::string(asp::kCount)}, asp::kItem),
        value_(std::move(value)) {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    if (index == 1) {
      Expect(args, 0);
      return Variant(base::Value(int32_t{value_.kind == PageValue::kAbsent ? 0 : 1}));
    }
    if (args.size() > 1) Expect(args, 1);
    if (args.size() == 1 && com::ToValue(args[0].raw()).AsNumber() != 1) return {};
    switch (value_.kind) {
      case PageValue::kText:
        return Variant(std::string_view(value_.text));
      case PageValue::kUnreadable:  // no text, which no text equals
        return Variant(base::Value::Null());
      case PageValue::kAbsent:
        break;
    }
    return {};
  }

 private:
  const PageValue value_;
};

Variant ValueOf(PageValue value) {
  return Variant(com::Ptr<com::IDispatch>::Adopt(new ValueObject(std::move(value))).get());
}

// One of Request's collections (QueryString, Form, Cookies, ServerVariables): Item(name), the
// default member, gives the value of that name.
class CollectionObject : public com::DispatchObject {
 public:
  using Find = PageValue (*)(const PageRequest& request, std::string_view name);
  CollectionObject(std::shared_ptr<PageState> state, Find find)
      : DispatchObject({std::string(asp::kItem)}, asp::kItem),
        state_(std::move(state)),
        find_(find) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 1);
    return ValueOf(find_(state_->request, Text(args[0])));
  }

 private:
  std::shared_ptr<PageState> state_;
  Find find_;
};

PageValue FindQuery(const PageRequest& request, std::string_view name) {
  return FindValue(request.query_string, name, request.codepage);
}
PageValue FindForm(const PageRequest& request, std::string_view name) {
  return FindValue(request.form, name, request.codepage);
}

// Request: Item(name), its default member; QueryString, Form, Cookies and ServerVariables, each
// the collection, or with a name that collection's value (as a script's Request.Cookies(name)
// reads it).
class RequestObject : public com::DispatchObject {
 public:
  explicit RequestObject(std::shared_ptr<PageState> state)
      : DispatchObject(
            {std::string(asp::kItem), std::string(asp::kQueryString), std::string(asp::kForm),
             std::string(asp::kCookies), std::string(asp::kServerVariables)},
            asp::kItem),
        state_(std::move(state)) {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    static constexpr CollectionObject::Find kFinds[] = {LookupItem, FindQuery, FindForm, FindCookie,
                                                        FindServerVariable};
    const CollectionObject::Find find = kFinds[index];
    if (index != 0 && args.empty()) {
      return Variant(com::Ptr<com::IDispatch>::Adopt(new CollectionObject(state_, find)).get());
    }
    Expect(args, 1);
    return ValueOf(find(state_->request, Text(args[0])));
  }

 private:
  std::shared_ptr<PageState> state_;
};

// A response cookie as a page sets it: its default member, put with the value.
class WriteCookieObject : public com::DispatchObject {
 public:
  WriteCookieObject(std::shared_ptr<PageState> state, std::string name)
      : DispatchObject({std::string(asp::kItem)}, asp::kItem),
        state_(std::move(state)),
        name_(std::move(name)) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0) Unsupported();
    Expect(args, 1);
    SetCookie(com::ToValue(args[0].raw()).ToText());
    return {};
  }

 private:
  void SetCookie(const std::string& value) {
    for (auto& [key, existing] : state_->output.cookies) {
      if (base::EqualNoCase(key, name_)) {
        existing = value;
        return;
      }
    }
    state_->output.cookies.emplace_back(name_, value);
  }

  std::shared_ptr<PageState> state_;
  const std::string name_;
};

// Response.Cookies: Item(name), the default member, gives the write-cookie of that name.
class ResponseCookiesObject : public com::DispatchObject {
 public:
  explicit ResponseCookiesObject(std::shared_ptr<PageState> state)
      : DispatchObject({std::string(asp::kItem)}, asp::kItem), state_(std::move(state)) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 1);
    return Variant(
        com::Ptr<com::IDispatch>::Adopt(new WriteCookieObject(state_, Text(args[0]))).get());
  }

 private:
  std::shared_ptr<PageState> state_;
};

class ResponseObject : public com::DispatchObject {
 public:
  explicit ResponseObject(std::shared_ptr<PageState> state)
      : DispatchObject({std::string(asp::kWrite), std::string(asp::kEnd),
                        std::string(asp::kCookies), std::string(asp::kAppendToLog)}),
        state_(std::move(state)) {}

 protected:
  Variant Dispatch(size_t index, WORD /*flags*/, std::vector<Variant>& args) override {
    PageOutput& out = state_->output;
    switch (index) {
      case 0:  // Write(text): dropped once the response has ended
        Expect(args, 1);
        if (!out.ended) out.written += com::ToValue(args[0].raw()).ToText();
        return {};
      case 1:  // End()
        Expect(args, 0);
        out.ended = true;
        return {};
      case 2:  // Cookies
        Expect(args, 0);
        return Variant(com::Ptr<com::IDispatch>::Adopt(new ResponseCookiesObject(state_)).get());
      case 3:  // AppendToLog(text): as much of it as a log entry takes
        Expect(args, 1);
        out.log += " " + com::ToValue(args[0].raw()).ToText().substr(0, kLongestLogEntry);
        return {};
      default:
        Unsupported();
    }
  }

 private:
  std::shared_ptr<PageState> state_;
};

class ApplicationObject : public com::DispatchObject {
 public:
  explicit ApplicationObject(const Variables* variables)
      : DispatchObject({std::string(asp::kValue)}, asp::kValue), variables_(variables) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 1);
    return VariableOrEmpty(*variables_, Text(args[0]));
  }

 private:
  // Not owned: the map has to outlive this object, including references the component keeps after
  // its page.
  const Variables* variables_;
};

// Server: the encoders a page script would reach for; the component uses none of them.
class ServerObject : public com::DispatchObject {
 public:
  ServerObject() : DispatchObject({"URLEncode", "HTMLEncode"}) {}

 protected:
  Variant Dispatch(size_t index, WORD /*flags*/, std::vector<Variant>& args) override {
    Expect(args, 1);
    const std::string text = com::ToValue(args[0].raw()).ToText();
    // URLEncode shares the encoder for cookie values, so a change to that encoder changes this
    // method too.
    if (index == 0) return Variant(std::string_view(EncodeCookieValue(text)));
    std::string html;
    // Each character of the input is looked at once and the output is never scanned again, so the
    // ampersands added here are not escaped a second time: <a&b> becomes &lt;a&amp;b&gt;.
    // Apostrophes pass unchanged.
    for (char c : text) {
      switch (c) {
        case '<':
          html += "&lt;";
          break;
        case '>':
          html += "&gt;";
          break;
        case '&':
          html += "&amp;";
          break;
        case '"':
          html += "&quot;";
          break;
        default:
          html += c;
      }
    }
    return Variant(std::string_view(html));
  }
};

// Session: variables that live for the page only; the host keeps no sessions between requests.
class SessionObject : public com::DispatchObject {
 public:
  SessionObject() : DispatchObject({std::string(asp::kValue)}, asp::kValue) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & DISPATCH_PROPERTYPUT) != 0) {
      Expect(args, 2);
      values_[Text(args[0])] = com::ToValue(args[1].raw()).ToText();
      return {};
    }
    Expect(args, 1);
    return VariableOrEmpty(values_, Text(args[0]));
  }

 private:
  Variables values_;
};

class ScriptingContextObject : public com::DispatchObject {
 public:
  // The objects must be listed in the same order as the names, because Dispatch uses the index of
  // the name directly as the position in objects_. They are created once, so asking for Session
  // twice in a page yields the same variables.
  ScriptingContextObject(const std::shared_ptr<PageState>& state, const Variables* application)
      : DispatchObject({std::string(asp::kResponse), std::string(asp::kRequest),
                        std::string(asp::kServer), std::string(asp::kApplication),
                        std::string(asp::kSession)}),
        objects_{Adopt(new ResponseObject(state)), Adopt(new RequestObject(state)),
                 Adopt(new ServerObject()), Adopt(new ApplicationObject(application)),
                 Adopt(new SessionObject())} {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 0);
    return Variant(objects_.at(index).get());
  }

 private:
  // Puts a new object under a Ptr at once, so that its reference is released with the vector.
  static com::Ptr<com::IDispatch> Adopt(com::IDispatch* object) {
    return com::Ptr<com::IDispatch>::Adopt(object);
  }

  std::vector<com::Ptr<com::IDispatch>> objects_;
};

}  // namespace

com::Ptr<com::IDispatch> MakeScriptingContext(const std::shared_ptr<PageState>& state,
                                              const Variables* application) {
  return com::Ptr<com::IDispatch>::Adopt(new ScriptingContextObject(state, application));
}

}  // namespace pagehost
