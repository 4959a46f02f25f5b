// The name under which the program's database connections show on the server (PostgreSQL's
// application_name, in pg_stat_activity): psqlODBC connects through libpq, which takes the name
// from PGAPPNAME, so the connection strings, which the logs must never show, carry nothing more.
// An operator's own PGAPPNAME is kept. Call first thing in main, before any thread exists.
#ifndef KAVRO_PLATFORM_CONNECTION_NAME_H_
#define KAVRO_PLATFORM_CONNECTION_NAME_H_

#include <string>

namespace platform {

void NameDatabaseConnections(const std::string& program);

}  // namespace platform

#endif  // KAVRO_PLATFORM_CONNECTION_NAME_H_
