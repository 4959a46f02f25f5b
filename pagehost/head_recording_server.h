// An httplib server that also keeps the bytes of each request's head as they came off the wire.
//
// This httplib percent-decodes every header value once while it parses it, so a Cookie header
// reaches the handler with "%2B" already turned into "+" (and then read as a blank), "%3B" into a
// ";" that splits the value, and "%25" into a "%" that decodes again. The page host decodes cookie
// values itself, from the raw header.
#ifndef KAVRO_PAGEHOST_HEAD_RECORDING_SERVER_H_
#define KAVRO_PAGEHOST_HEAD_RECORDING_SERVER_H_

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

namespace pagehost {

class HeadRecordingServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

// Inside a handler of a HeadRecordingServer: the head of the request being handled (request line
// and header lines up to the blank line), as received; empty elsewhere.
std::string_view CurrentRequestHead();

// The raw values of every header line named `name` (any case) in `head`, in order.
std::vector<std::string> RawHeaderValues(std::string_view head, std::string_view name);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_HEAD_RECORDING_SERVER_H_
