// writesqls / writesqlsFTP: the due check of one server and the publication of its new
// credential in its row of the central table serv.
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "rotator/failure_scope.h"
#include "rotator/kavro.h"
#include "rotator/server_values.h"
#include "stores/connection.h"
#include "stores/connection_string.h"
#include "stores/primary_key.h"
#include "stores/row_set.h"

namespace rotator {

namespace {

// The ORDER BY list of the key's columns; `id` for a table without a key, the column by which
// the site's pages find a server.
std::string OrderOf(const std::vector<std::string>& key) {
  if (key.empty()) return "id";
  std::string order;
  for (const std::string& column : key) {
    if (!order.empty()) order += ", ";
    order += '"';
    for (const char c : column) {
      order += c;
      if (c == '"') order += '"';
    }
    order += '"';
  }
  return order;
}

}  // namespace

std::string CentralConnectionString(const base::Value& address, const base::Value& password) {
  // Quoted, so that a ';' in the catalogue's address or password cannot add keywords.
  return "driver={SQL Server};server=" + stores::QuoteOdbcValue(address.ToText()) +
         ";uid=sa;pwd=" + stores::QuoteOdbcValue(password.ToText()) + ";database=zumeo;";
}

std::string ServRowQuery(stores::Connection& connection) {
  // The first row of the name is the one with the lowest key, so that it stays the same one
  // from pass to pass: in the order the database happens to return, an update moves a row
  // (PostgreSQL's heap), and the next pass would update another row of that name.
  return "SELECT * FROM serv WHERE servername = ? ORDER BY " +
         OrderOf(stores::KeyColumns(connection, "serv"));
}

bool IsDue(double clock, double times, const base::Value& period) {
  return base::Greater(base::Value(clock - times),
                       base::Multiply(base::Value(kPeriodUnit), period));
}

void kavro::writesqls() { Publish(/*streaming=*/true); }

void kavro::writesqlsFTP() { Publish(/*streaming=*/false); }

void kavro::Publish(bool streaming) {
  const std::string server = ServerLabel(streaming, curname);
  const std::string central = server + ": table serv";
  centralconn = CentralConnectionString(centraladdr, centralpwd);
  // The central database that cannot be reached, or refuses the login, fails the whole pass;
  // so does one lost or not answering later. A statement that fails on its own fails the server.
  // A statement that fails fails the server, whose transaction then only ends: the database may
  // undo it whole, which spares a savepoint per statement, and the server keeps the pass's
  // statements prepared from one server to the next.
  stores::ConnectionOptions options = environment_.central;
  options.statement_rollback = false;
  stores::Connection connection =
      As<PassFailure>(central, [&] { return stores::Connection(centralconn.AsText(), options); });
  auto on_central = [&](auto&& step) { return OnCentral(connection, central, step); };
  sqltext = on_central([&] { return ServRowQuery(connection); });
  stores::RowSet rows = on_central([&] {
    return stores::RowSet(connection, sqltext.AsText(), {curname}, stores::CursorKind::kStatic,
                          stores::LockKind::kPessimistic);
  });
  if (rows.RowCount() == 0) {  // a server the site does not list is left alone
    pass_log_.Server(streaming, curname, ServerOutcome::kNoServRow);
    return;
  }
  auto field = [&](const char* name) { return on_central([&] { return rows.Field(name); }); };

  // Only the first row of that name is tested and updated. A row without times was never
  // changed: its server is due.
  const std::optional<double> times = OptionalDateTime(field("times"), {server, "serv", "times"});
  if (streaming) accountname = field("servencryptname");
  bool due = build_.service || !times;
  if (!due) {
    period = WholeNumber(
        period, {server, streaming ? "realserv" : "serv_u", streaming ? "selectnum" : "timenum"},
        /*null_allowed=*/true);
    if (base::Equal(forceflag, base::Value(1))) period = 0;
    due = IsDue(Now(), *times, period);
  }
  // A streaming server whose file does not hold the published password (a pass stopped between
  // the file and the row, a publication that failed) hands out addresses that cannot play: it
  // is due, whatever its times says, so that the next pass heals it.
  if (!due && streaming) due = !UserFileHoldsPublished(field("servencryptpwd"));
  if (!due) {
    pass_log_.Server(streaming, curname, ServerOutcome::kNotDue);
    return;
  }

  // A row that cannot be written (a view, a table the driver cannot write) would leave the
  // server's new credential unpublished: the pass fails before the server is changed.
  if (!rows.CanUpdate()) {
    throw base::Error(base::kNotUpdatable,
                      central + ": the row cannot be written: " + rows.WhyNotUpdatable());
  }
  // Publishing a credential the server does not hold would hand out addresses that cannot log
  // in: when the writer wrote nothing, times and the credential stay and the server is tried
  // again at the next pass.
  written_slot_ = 0;
  if (!(streaming ? Writesreal() : Writesftp())) {
    pass_log_.Server(streaming, curname, writer_skipped_);
    return;
  }
  Step(PassStep::kServerWritten);

  on_central([&] {
    rows.SetField("times", base::Value::DateTime(Now()));
    if (streaming) {
      rows.SetField("servencryptpwd", base::Value(newpwd.ToText()));
    } else {
      rows.SetField("servencryptname", newaccount);
    }
  });
  Step(PassStep::kServRowSet);
  on_central([&] { rows.Update(); });
  Step(PassStep::kServRowStored);
  on_central([&] {
    rows.Close();
    connection.Close();
  });
  pass_log_.Server(streaming, curname, ServerOutcome::kRenewed, written_slot_);
}

}  // namespace rotator
