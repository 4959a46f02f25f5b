#include "pagehost/reply.h"

#include <strings.h>

#include <algorithm>

#include "pagehost/charset.h"

namespace pagehost {
namespace {

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Converts for the wire; a text the code page cannot hold becomes its UTF-8 bytes rather than
// failing a page that already ran (its side effects are done).
std::string ForWire(const std::string& utf8, const std::string& codepage) {
  try {
    return ToCodePage(utf8, codepage);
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
  for (const auto& [name, value] : output.cookies) {
    reply.set_cookies.push_back(name + "=" + EncodeCookieValue(ForWire(value, codepage)) +
                                "; path=/");
  }
  return reply;
}

HttpReply FailureReply(long number, const std::string& description,
                       const std::vector<std::string>& secrets, const std::string& codepage) {
  std::string text = description;
  std::vector<std::string> ordered = secrets;
  // Longest first, so that a password inside the connection string cannot leave a piece behind.
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : ordered) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  HttpReply reply;
  reply.status = 500;
  reply.content_type = "text/plain; charset=" + codepage;
  reply.body = ForWire("error " + std::to_string(number) + ": " + text, codepage);
  return reply;
}

std::vector<std::string> ConnectionSecrets(const std::string& connection_string) {
  std::vector<std::string> secrets{connection_string};
  size_t pos = 0;
  while (pos < connection_string.size()) {
    const size_t eq = connection_string.find('=', pos);
    if (eq == std::string::npos) break;
    const std::string key = Trimmed(connection_string.substr(pos, eq - pos));
    size_t value_begin = eq + 1;
    while (value_begin < connection_string.size() && connection_string[value_begin] == ' ') {
      ++value_begin;
    }
    size_t value_end = 0;
    std::string value;
    if (value_begin < connection_string.size() && connection_string[value_begin] == '{') {
      // {...} may hold ";"; "}}" is a literal brace.
      size_t i = value_begin + 1;
      for (; i < connection_string.size(); ++i) {
        if (connection_string[i] != '}') continue;
        if (i + 1 < connection_string.size() && connection_string[i + 1] == '}') {
          ++i;
          continue;
        }
        break;
      }
      value = connection_string.substr(value_begin + 1, i - value_begin - 1);
      value_end = connection_string.find(';', i);
    } else {
      value_end = connection_string.find(';', value_begin);
      value = Trimmed(connection_string.substr(value_begin, value_end == std::string::npos
                                                                ? std::string::npos
                                                                : value_end - value_begin));
    }
    if (strcasecmp(key.c_str(), "pwd") == 0 || strcasecmp(key.c_str(), "password") == 0) {
      std::string unescaped;
      for (size_t i = 0; i < value.size(); ++i) {
        unescaped += value[i];
        if (value[i] == '}' && i + 1 < value.size() && value[i + 1] == '}') ++i;
      }
      secrets.push_back(unescaped);
      if (unescaped != value) secrets.push_back(value);
    }
    if (value_end == std::string::npos) break;
    pos = value_end + 1;
  }
  return secrets;
}

}  // namespace pagehost
