// The window object's events, the refresh pass they run over the catalogue, and its credential
// draw. The pass visits every streaming server first, then every FTP server, in the order the
// catalogue returns them.
#include "rotator/kavro.h"

#include <utility>

#include "platform/credential_number.h"
#include "platform/files/file_path.h"
#include "rotator/server_values.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

kavro::kavro(const Build& build, Environment environment)
    : build_(build),
      environment_(std::move(environment)),
      pass_log_(std::string(build.name), environment_.log) {
  if (!environment_.clock) environment_.clock = platform::LocalNow;
  if (!environment_.credential_number) {
    environment_.credential_number = platform::NewCredentialNumber;
  }
}

void kavro::Form_Load() {
  if (build_.refresh_count) tickcount = *build_.refresh_count;
}

// Counting builds run a pass once the counter has reached N and then start again from 1; the
// counter moves on every tick, so passes come on ticks 1, N, 2N - 1, ...
void kavro::Timer1_Timer() {
  if (!build_.refresh_count) {
    RefreshAll();
    return;
  }
  const int16_t n = *build_.refresh_count;
  if (base::Greater(tickcount, base::Value(static_cast<int16_t>(n - 1)))) {
    RefreshAll();
    tickcount = static_cast<int16_t>(1);
  }
  tickcount = static_cast<int16_t>(tickcount.AsNumber() + 1);
}

// The operator's refresh: every server whose last change lies before now is due. The service
// build has no such refresh: the button runs the same pass as a tick.
void kavro::Command1_Click() {
  if (build_.service) {
    RefreshAll();
    return;
  }
  forceflag = static_cast<int16_t>(1);
  RefreshAll();
  forceflag = static_cast<int16_t>(0);
}

void kavro::NTService1_Event() { RefreshAll(); }

// The catalogue's connection stays open for the whole pass; the procedures it calls open their
// own meanwhile.
void kavro::RefreshAll() {
  pass_log_.Begin();
  const std::string file = environment_.program_folder + platform::kPathSeparator + "servers.asp";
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

std::string kavro::CatalogueContext(const std::string& server) const {
  return server + ": catalogue " + environment_.program_folder + platform::kPathSeparator +
         "servers.asp";
}

void kavro::Step(PassStep step) const {
  if (environment_.step) environment_.step(step);
}

double kavro::NewCredentialNumber() {
  return static_cast<double>(environment_.credential_number());
}

}  // namespace rotator
