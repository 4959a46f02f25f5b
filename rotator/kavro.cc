// The window object's events, the refresh pass they run over the catalogue, and its credential
// draw. The pass visits every streaming server first, then every FTP server, in the order the
// catalogue returns them.
#include "rotator/kavro.h"

#include <utility>

#include "platform/credential_number.h"
#include "platform/files/file_path.h"
#include "rotator/catalogue.h"
#include "rotator/failure_scope.h"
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
// counter moves on every tick, so passes come on ticks 1, N, 2N - 1, ... A pass that failed as a
// whole leaves the counter as it was: the next tick tries again.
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
  // Back to 0 also after a failed pass, which the program outlives: the timed passes after it
  // are not forced.
  struct Unforce {
    base::Value& forceflag;
    ~Unforce() { forceflag = static_cast<int16_t>(0); }
  } unforce{forceflag};
  forceflag = static_cast<int16_t>(1);
  RefreshAll();
}

void kavro::NTService1_Event() { RefreshAll(); }

// The catalogue's connection stays open for the whole pass; the procedures it calls open their
// own meanwhile.
void kavro::RefreshAll() {
  try {
    if (environment_.pass_begins) {
      As<SettingsFailure>("", [&] { environment_.pass_begins(environment_); });
    }
    pass_log_.Begin();
    const std::string file = CataloguePath(environment_.program_folder);
    const std::string catalogue = "catalogue " + file;
    localconn = CatalogueConnectionString(file);
    // A catalogue that cannot be opened, or has no central row, is the program's own
    // configuration gone wrong; rows of the servers that cannot be read fail this pass.
    stores::Connection connection = As<SettingsFailure>(catalogue, [&] {
      CheckCatalogueReadable(file);
      return stores::Connection(localconn.AsText());
    });
    auto open = [&](const char* table) {
      sqltext = std::string("SELECT * FROM ") + table;
      return stores::RowSet(connection, sqltext.AsText(), {}, stores::CursorKind::kKeyset,
                            stores::LockKind::kReadOnly);
    };
    const std::string sqlip = catalogue + " table sqlip";
    As<SettingsFailure>(sqlip, [&] {
      stores::RowSet rows = open("sqlip");
      centraladdr = rows.Field("sqlip");
      centralpwd = rows.Field("sqlpwd");
      rows.Close();
    });
    const std::string realserv = catalogue + " table realserv";
    {
      stores::RowSet rows = As<PassFailure>(realserv, [&] { return open("realserv"); });
      const long count = rows.RowCount();
      for (long i = 0; i < count; ++i) {
        As<PassFailure>(realserv, [&] {
          period = rows.Field("selectnum");
          curname = rows.Field("servname");
          curdir = rows.Field("servdizhi");
        });
        VisitServer(/*streaming=*/true);
        rows.MoveNext();
      }
      rows.Close();
    }
    const std::string serv_u = catalogue + " table serv_u";
    {
      stores::RowSet rows = As<PassFailure>(serv_u, [&] { return open("serv_u"); });
      const long count = rows.RowCount();
      for (long i = 0; i < count; ++i) {
        As<PassFailure>(serv_u, [&] {
          curname = rows.Field("servname");
          ftpperiod = rows.Field("timenum");
        });
        period = ftpperiod;
        VisitServer(/*streaming=*/false);
        rows.MoveNext();
      }
      rows.Close();
    }
    connection.Close();
  } catch (const PassFailure& failure) {
    if (environment_.pass_failed) environment_.pass_failed(failure);
    throw;
  }
  const PassCounts counts = pass_log_.End();
  if (environment_.pass_ended) environment_.pass_ended(counts);
}

// The one place a failure confined to a server is told: anything its steps throw but the two
// failures that reach further.
void kavro::VisitServer(bool streaming) {
  try {
    if (streaming) {
      writesqls();
    } else {
      writesqlsFTP();
    }
  } catch (const PassFailure&) {
    throw;
  } catch (const SettingsFailure&) {
    throw;
  } catch (const std::exception& failure) {
    pass_log_.ServerFailed(streaming, curname, failure);
  }
}

std::string kavro::CatalogueContext(const std::string& server) const {
  return server + ": catalogue " + CataloguePath(environment_.program_folder);
}

void kavro::Step(PassStep step) const {
  if (environment_.step) environment_.step(step);
}

double kavro::NewCredentialNumber() {
  return static_cast<double>(environment_.credential_number());
}

}  // namespace rotator
