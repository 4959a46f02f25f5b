// RefreshAll: one pass over the catalogue, every streaming server first, then every FTP server,
// in the order the catalogue returns them.
#include "rotator/failure_context.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

void kavro::RefreshAll() {
  pass_log_.Begin();
  const std::string file = environment_.program_folder + "/servers.asp";
  const std::string catalogue = "catalogue " + file;
  localconn = "Data Source=" + file + ";Provider=Microsoft.Jet.OLEDB.4.0;";
  stores::Connection connection =
      WithContext(catalogue, [&] { return stores::Connection(localconn.AsText()); });
  // The reads of the catalogue are told as such; the servers' own steps tell their failures
  // themselves.
  auto open = [&](const char* table) {
    sqltext = std::string("SELECT * FROM ") + table;
    return WithContext(catalogue + " table " + table, [&] {
      return stores::RowSet(connection, sqltext.AsText(), {}, stores::CursorKind::kKeyset,
                            stores::LockKind::kReadOnly);
    });
  };
  auto field = [&](stores::RowSet& rows, const char* table, const char* column) {
    return WithContext(catalogue + " table " + table, [&] { return rows.Field(column); });
  };

  {
    stores::RowSet rows = open("sqlip");
    centraladdr = field(rows, "sqlip", "sqlip");
    centralpwd = field(rows, "sqlip", "sqlpwd");
    rows.Close();
  }
  {
    stores::RowSet rows = open("realserv");
    const long count = rows.RowCount();
    for (long i = 0; i < count; ++i) {
      period = field(rows, "realserv", "selectnum");
      curname = field(rows, "realserv", "servname");
      curdir = field(rows, "realserv", "servdizhi");
      writesqls();
      rows.MoveNext();
    }
    rows.Close();
  }
  {
    stores::RowSet rows = open("serv_u");
    const long count = rows.RowCount();
    for (long i = 0; i < count; ++i) {
      curname = field(rows, "serv_u", "servname");
      ftpperiod = field(rows, "serv_u", "timenum");
      period = ftpperiod;
      writesqlsFTP();
      rows.MoveNext();
    }
    rows.Close();
  }
  connection.Close();
  const PassCounts counts = pass_log_.End();
  if (environment_.pass_ended) environment_.pass_ended(counts);
}

}  // namespace rotator
