/*
 * Prepares failure descriptions for two readers. ApplicationSecrets collects the texts that
 * WithoutSecrets then blots out, while WithoutConnectionDetails needs no such list and goes by the
 * shape of the text: markers, quotes and slashes.
 */
#include "pagehost/failure_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "stores/connection_string.h"

namespace pagehost {

std::vector<std::string> ApplicationSecrets(const Variables& application) {
  std::vector<std::string> secrets;
  for (const auto& [name, value] : application) {
    // Only connection strings: a plain setting is no secret, and blotting out a short common
    // text would garble every description.
    if (value.find('=') == std::string::npos) continue;
    secrets.push_back(value);
    for (std::string& secret : stores::ConnectionSecrets(value)) {
      secrets.push_back(std::move(secret));
    }
  }
  return secrets;
}

std::string WithoutSecrets(std::string text, std::vector<std::string> secrets) {
  // The qualifier matters: a bare WithoutSecrets here would call this function again without end.
  return stores::WithoutSecrets(std::move(text), std::move(secrets));
}

std::string WithoutConnectionDetails(const std::string& description) {
  std::string_view text = description;
  // Each marker cuts what the one before left, so the text ends at the earliest of them.
  for (std::string_view marker : {"DETAIL:", "HINT:", "Failing row"}) {
    const size_t at = text.find(marker);
    if (at != std::string_view::npos) text = text.substr(0, at);
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool after_word = i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0);
    if (c == '"' || (c == '\'' && !after_word)) {  // "can't" holds no quote
      const size_t close = text.find(c, i + 1);
      out += "...";
      // A quote that is never closed hides the rest of the text.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '/' &&
               (out.empty() || out.back() == ' ' || out.back() == '(' || out.back() == '=')) {
      // A path runs to the next blank.
      while (i + 1 < text.size() && text[i + 1] != ' ') ++i;
      out += "...";
    } else {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

}  // namespace pagehost
