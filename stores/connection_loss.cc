#include "stores/connection_loss.h"

namespace stores {

namespace {

// What drivers say under HY000 when the connection itself is gone.
constexpr std::string_view kLossTexts[] = {
    "server closed the connection unexpectedly",
    "no connection to the server",
    "could not receive data from server",
    "could not send data to server",
};

}  // namespace

bool IsConnectionLossRecord(std::string_view sqlstate, std::string_view message) {
  if (sqlstate.substr(0, 2) == "08" || sqlstate == "57P01" || sqlstate == "57P02") return true;
  if (sqlstate != "HY000") return false;
  for (const std::string_view text : kLossTexts) {
    if (message.find(text) != std::string_view::npos) return true;
  }
  return false;
}

bool IsTimeoutState(std::string_view sqlstate) {
  return sqlstate == "57014" || sqlstate == "HYT00" || sqlstate == "HYT01";
}

}  // namespace stores
