// The ODBC headers, on Windows after <windows.h>, which they need. Every file of the layer that
// calls ODBC includes this rather than <sql.h>.
#ifndef KAVRO_STORES_ODBC_API_H_
#define KAVRO_STORES_ODBC_API_H_

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#endif  // KAVRO_STORES_ODBC_API_H_
