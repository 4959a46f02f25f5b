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
  const auto it = variables.find(name);
  return it == variables.end() ? Variant() : Variant(std::string_view(it->second));
}

class ResponseObject : public com::DispatchObject {
 public:
  explicit ResponseObject(std::shared_ptr<PageState> state)
      : DispatchObject({std::string(asp::kWrite), std::string(asp::kEnd),
                        std::string(asp::kCookies), std::string(asp::kAppendToLog)}),
        state_(std::move(state)) {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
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
      case 2:  // Cookies(name) = value, or read back what was set
        if ((flags & com::DISPATCH_PROPERTYPUT) != 0) {
          Expect(args, 2);
          SetCookie(Text(args[0]), com::ToValue(args[1].raw()).ToText());
          return {};
        }
        Expect(args, 1);
        for (const auto& [key, value] : out.cookies) {
          if (base::EqualNoCase(key, Text(args[0]))) return Variant(std::string_view(value));
        }
        return {};
      case 3:  // AppendToLog(text): as much of it as a log entry takes
        Expect(args, 1);
        out.log += " " + com::ToValue(args[0].raw()).ToText().substr(0, kLongestLogEntry);
        return {};
      default:
        Unsupported();
    }
  }

 private:
  void SetCookie(const std::string& name, const std::string& value) {
    for (auto& [key, existing] : state_->output.cookies) {
      if (base::EqualNoCase(key, name)) {
        existing = value;
        return;
      }
    }
    state_->output.cookies.emplace_back(name, value);
  }

  std::shared_ptr<PageState> state_;
};

class RequestObject : public com::DispatchObject {
 public:
  explicit RequestObject(std::shared_ptr<PageState> state)
      : DispatchObject({std::string(asp::kItem), std::string(asp::kCookies),
                        std::string(asp::kServerVariables), "QueryString", "Form"}),
        state_(std::move(state)) {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 1);
    const std::string name = Text(args[0]);
    const PageRequest& request = state_->request;
    switch (index) {
      case 0:
        return Answer(LookupItem(request, name), Variant());
      case 1:
        return Answer(FindCookie(request, name), Variant(std::string_view()));
      case 2:
        return Answer(FindServerVariable(request, name), Variant(std::string_view()));
      case 3:
        return Answer(FindValue(request.query_string, name, request.codepage), Variant());
      case 4:
        return Answer(FindValue(request.form, name, request.codepage), Variant());
      default:
        Unsupported();
    }
  }

 private:
  // A value that is no text answers Null, which no text equals.
  static Variant Answer(const PageValue& value, Variant absent) {
    switch (value.kind) {
      case PageValue::kText:
        return Variant(std::string_view(value.text));
      case PageValue::kUnreadable:
        return Variant(base::Value::Null());
      case PageValue::kAbsent:
        break;
    }
    return absent;
  }

  std::shared_ptr<PageState> state_;
};

class ApplicationObject : public com::DispatchObject {
 public:
  explicit ApplicationObject(const Variables* variables)
      : DispatchObject({std::string(asp::kValue)}), variables_(variables) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 1);
    return VariableOrEmpty(*variables_, Text(args[0]));
  }

 private:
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
    if (index == 0) return Variant(std::string_view(EncodeCookieValue(text)));
    std::string html;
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
  SessionObject() : DispatchObject({std::string(asp::kValue)}) {}

 protected:
  Variant Dispatch(size_t /*index*/, WORD flags, std::vector<Variant>& args) override {
    if ((flags & com::DISPATCH_PROPERTYPUT) != 0) {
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
  ScriptingContextObject(const std::shared_ptr<PageState>& state, const Variables* application)
      : DispatchObject({std::string(asp::kResponse), std::string(asp::kRequest),
                        std::string(asp::kServer), std::string(asp::kApplication),
                        std::string(asp::kSession)}),
        objects_{Adopt(new ResponseObject(state)), Adopt(new RequestObject(state)),
                 Adopt(new ServerObject()), Adopt(new ApplicationObject(application)),
                 Adopt(new SessionObject())} {}

 protected:
  Variant Dispatch(size_t index, WORD flags, std::vector<Variant>& args) override {
    if ((flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)) == 0) Unsupported();
    Expect(args, 0);
    return Variant(objects_.at(index).get());
  }

 private:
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
