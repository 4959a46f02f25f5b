// Fuzz target of the client-address rule: whom a request comes from, given its peer, its
// X-Forwarded-For headers and the front servers whose word is taken.
//
// Input: lines; the first is the peer's address, each further one a header "name:value" (a line
// without ':' is an X-Forwarded-For value). The trusted front servers are fixed. What must hold:
// the client is the peer unless the peer is trusted; another client is an entry of the
// forwarded list, reached past trusted addresses only; and the client is an address written the
// one way the host writes it (or the peer exactly as given, when the peer is no address).
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "bench/fuzz_target.h"
#include "pagehost/config.h"
#include "pagehost/http_request.h"

namespace {

using fuzzing::Check;

const std::vector<std::string>& TrustedProxies() {
  static const std::vector<std::string> kProxies = {"10.0.0.1", "10.0.0.2", "::1", "2001:db8::1"};
  return kProxies;
}

bool Trusted(const std::string& address) {
  for (const std::string& proxy : TrustedProxies()) {
    if (proxy == address) return true;
  }
  return false;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The forwarded list as one header would carry it: every X-Forwarded-For value in order.
std::vector<std::string> ForwardedEntries(const pagehost::HeaderLines& headers) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : headers) {
    if (!base::EqualNoCase(name, "X-Forwarded-For")) continue;
    for (std::string_view entry : Split(value, ',')) {
      entries.push_back(pagehost::CanonicalAddress(std::string(base::Trim(entry))));
    }
  }
  return entries;
}

// True when `client` is entry `k` of `entries` and every entry after it is a trusted address.
bool ReachedPastTrustedOnly(const std::vector<std::string>& entries, const std::string& client) {
  for (size_t k = entries.size(); k-- > 0;) {
    if (entries[k] == client) return true;
    if (!Trusted(entries[k])) return false;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> lines =
      Split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
  const std::string peer(lines[0]);
  pagehost::HeaderLines headers;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) {
      headers.emplace_back("X-Forwarded-For", std::string(lines[i]));
    } else {
      headers.emplace_back(std::string(lines[i].substr(0, colon)),
                           std::string(lines[i].substr(colon + 1)));
    }
  }

  const std::string client = pagehost::ClientAddress(peer, headers, TrustedProxies());
  std::string peer_address = pagehost::CanonicalAddress(peer);
  if (peer_address.empty()) peer_address = peer;
  if (!Trusted(peer_address)) {
    Check(client == peer_address, "a peer that is not trusted is not the client");
  } else if (client != peer_address) {
    Check(ReachedPastTrustedOnly(ForwardedEntries(headers), client),
          "the client is no forwarded entry reached past trusted addresses only");
  }
  Check(client == peer || pagehost::CanonicalAddress(client) == client,
        "the client is neither the peer as given nor an address in the host's form");
  return 0;
}
