// writesqls / writesqlsFTP: the due check of one server and the publication of its new
// credential in its row of the central table serv.
#include "rotator/due_check.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/connection_string.h"
#include "stores/row_set.h"

namespace rotator {

void kavro::writesqls() { Publish(/*streaming=*/true); }

void kavro::writesqlsFTP() { Publish(/*streaming=*/false); }

void kavro::Publish(bool streaming) {
  // Quoted, so that a ';' in the catalogue's address or password cannot add keywords.
  centralconn = "driver={SQL Server};server=" + stores::QuoteOdbcValue(centraladdr.ToText()) +
                ";uid=sa;pwd=" + stores::QuoteOdbcValue(centralpwd.ToText()) + ";database=zumeo;";
  stores::Connection connection(centralconn.AsText(), environment_.central);
  sqltext = "SELECT * FROM serv WHERE servername = ?";
  stores::RowSet rows(connection, sqltext.AsText(), {curname}, stores::CursorKind::kStatic,
                      stores::LockKind::kPessimistic);
  if (rows.RowCount() == 0) return;  // a server the site does not list is left alone

  // Only the first row of that name is tested and updated.
  const double times = rows.Field("times").AsDateTime();
  if (streaming) accountname = rows.Field("servencryptname");
  if (!build_.service) {
    if (base::Equal(forceflag, base::Value(1))) period = 0;
    if (!IsDue(Now(), times, period)) return;
  }

  // Publishing a credential the server does not hold would hand out addresses that cannot log
  // in: when the writer wrote nothing, times and the credential stay and the server is tried
  // again at the next pass.
  if (!(streaming ? Writesreal() : Writesftp())) return;

  rows.SetField("times", base::Value::DateTime(Now()));
  if (streaming) {
    rows.SetField("servencryptpwd", base::Value(newpwd.ToText()));
  } else {
    rows.SetField("servencryptname", newaccount);
  }
  rows.Update();
  rows.Close();
  connection.Close();
}

}  // namespace rotator
