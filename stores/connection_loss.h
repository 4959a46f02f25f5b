// Whether one diagnostic record of a driver says that the connection to the server is gone, so
// that nothing more can run on it: the connection classes of SQLSTATE (08xxx), the server's
// shutdown or crash (57P01, 57P02), and the texts drivers put under the general state HY000 when
// the socket went away under them (psqlODBC after a server that died without a goodbye: "server
// closed the connection unexpectedly"; after one it knows is gone: "no connection to the
// server"). A statement that failed for any other reason leaves its connection usable; one that
// ran out of time is told apart too.
// A plain function of its arguments: safe from any thread.
#ifndef KAVRO_STORES_CONNECTION_LOSS_H_
#define KAVRO_STORES_CONNECTION_LOSS_H_

#include <string_view>

namespace stores {

bool IsConnectionLossRecord(std::string_view sqlstate, std::string_view message);

// Whether a statement's SQLSTATE says it ran out of time: ended by the server (57014, its
// statement timeout or a cancel) or by the driver (HYT00, HYT01). Its connection stays usable.
bool IsTimeoutState(std::string_view sqlstate);

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_LOSS_H_
