#include "pagehost/page_request.h"

#include "base/text.h"

namespace pagehost {

std::optional<std::string> FindValue(const NameValues& collection, const std::string& name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : collection) {
    if (!base::EqualNoCase(key, name)) continue;
    if (found) {
      *found += ", ";
      *found += value;
    } else {
      found = value;
    }
  }
  return found;
}

std::optional<std::string> FindVariable(const Variables& variables, const std::string& name) {
  const auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> LookupItem(const PageRequest& request, const std::string& name) {
  for (const NameValues* collection : {&request.query_string, &request.form, &request.cookies}) {
    if (auto value = FindValue(*collection, name)) return value;
  }
  return FindVariable(request.server_variables, name);
}

}  // namespace pagehost
