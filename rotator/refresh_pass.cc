// RefreshAll: one pass over the catalogue, every streaming server first, then every FTP server,
// in the order the catalogue returns them.
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

void kavro::RefreshAll() {
  localconn = "Data Source=" + environment_.program_folder + "/servers.asp" +
              ";Provider=Microsoft.Jet.OLEDB.4.0;";
  stores::Connection connection(localconn.AsText());

  sqltext = "SELECT * FROM sqlip";
  {
    stores::RowSet rows(connection, sqltext.AsText(), {}, stores::CursorKind::kKeyset,
                        stores::LockKind::kReadOnly);
    centraladdr = rows.Field("sqlip");
    centralpwd = rows.Field("sqlpwd");
    rows.Close();
  }

  sqltext = "SELECT * FROM realserv";
  {
    stores::RowSet rows(connection, sqltext.AsText(), {}, stores::CursorKind::kKeyset,
                        stores::LockKind::kReadOnly);
    const long count = rows.RowCount();
    for (long i = 0; i < count; ++i) {
      period = rows.Field("selectnum");
      curname = rows.Field("servname");
      curdir = rows.Field("servdizhi");
      writesqls();
      rows.MoveNext();
    }
    rows.Close();
  }

  sqltext = "SELECT * FROM serv_u";
  {
    stores::RowSet rows(connection, sqltext.AsText(), {}, stores::CursorKind::kKeyset,
                        stores::LockKind::kReadOnly);
    const long count = rows.RowCount();
    for (long i = 0; i < count; ++i) {
      curname = rows.Field("servname");
      ftpperiod = rows.Field("timenum");
      period = ftpperiod;
      writesqlsFTP();
      rows.MoveNext();
    }
    rows.Close();
  }

  connection.Close();
}

}  // namespace rotator
