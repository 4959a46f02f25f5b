#include "pagehost/reply.h"

#include "platform/files/codepage.h"

namespace pagehost {
namespace {

// Converts for the wire; a text the code page cannot hold becomes its UTF-8 bytes rather than
// failing a page that already ran (its side effects are done).
std::string ForWire(const std::string& utf8, const std::string& codepage) {
  try {
    return platform::ToCodePage(utf8, codepage);
  } catch (const std::exception&) {
    return utf8;
  }
}

}  // namespace

HttpReply PageReply(const PageOutput& output, const std::string& result,
                    const std::string& codepage) {
  HttpReply reply;
  std::string body;
  if (output.written.empty() && !output.ended) {
    reply.content_type = "text/plain; charset=" + codepage;
    body = result;
  } else {
    reply.content_type = "text/html; charset=" + codepage;
    body = output.written;
    if (!output.ended) body += result;
  }
  reply.body = ForWire(body, codepage);
  reply.log = output.log;
  for (const auto& [name, value] : output.cookies) {
    reply.set_cookies.push_back(name + "=" + EncodeCookieValue(ForWire(value, codepage)) +
                                "; path=/");
  }
  return reply;
}

HttpReply FailureReply(const base::Error& error, const std::string& request_id,
                       const std::string& codepage) {
  HttpReply reply;
  reply.status = 500;
  reply.content_type = "text/plain; charset=" + codepage;
  reply.body = ForWire(base::ErrorText(error) + " (request " + request_id + ")", codepage);
  return reply;
}

HttpReply HostReply(int status, const std::string& text) {
  HttpReply reply;
  reply.status = status;
  reply.content_type = "text/plain; charset=UTF-8";
  reply.body = text + "\n";
  return reply;
}

}  // namespace pagehost
