// Driver tuning: what the record-store layer changes in a driver's own defaults once a connection
// is open, for the driver the connection turns out to use (its SQL_DRIVER_NAME), so that no other
// driver ever sees an option meant for one.
#ifndef KAVRO_STORES_DRIVER_TUNING_H_
#define KAVRO_STORES_DRIVER_TUNING_H_

#include <sql.h>

#include <string>

namespace stores::odbc {

// Applies the layer's settings for the driver behind the open connection `dbc`, leaving alone
// each one that `connection_string` gives itself. A setting the driver refuses is left at the
// driver's default: it only makes the connection slower.
void TuneDriver(SQLHDBC dbc, const std::string& connection_string);

}  // namespace stores::odbc

#endif  // KAVRO_STORES_DRIVER_TUNING_H_
