/*
 * Every operation becomes one shell command that runs scripts/pg on the object's folder, and a
 * failing command throws. Construction starts the server first, because the socket and password
 * are then read from files in that folder. The connection string is built from those two values,
 * and paused_ tells the destructor whether to wake the server first.
 */
#include "tests/support/private_pg.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "stores/connection.h"
#include "tests/support/process.h"
#include "tests/support/sql_file.h"
#include "tests/support/test_env.h"

namespace testsupport {

namespace {

std::string FirstLine(const std::string& path) {
  const std::string text = ReadFile(path);
  return text.substr(0, text.find('\n'));
}

}  // namespace

PrivatePostgres::PrivatePostgres(const std::string& name) : dir_(ProcessDir() + "/" + name) {
  Run("start");
  socket_ = FirstLine(dir_ + "/socket");
  password_ = FirstLine(dir_ + "/password");
}

PrivatePostgres::~PrivatePostgres() {
  try {
    // A frozen server could not act on a stop request. Failures are printed, since an exception
    // leaving a destructor ends the program.
    if (paused_) Run("resume");
    Run("stop");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
  }
}

void PrivatePostgres::Restart(Stop stop) {
  Run("restart", stop == Stop::kImmediate ? "immediate" : "fast");
}

void PrivatePostgres::Down() { Run("down"); }

void PrivatePostgres::Up() { Run("up"); }

void PrivatePostgres::Pause() {
  Run("pause");
  // Set only once the script has succeeded.
  paused_ = true;
}

void PrivatePostgres::Resume() {
  Run("resume");
  paused_ = false;
}

std::string PrivatePostgres::Central() const {
  return "driver={SQL Server};server=" + socket_ + ";uid=sa;pwd=" + password_ + ";database=zumeo;";
}

void PrivatePostgres::ResetTables() const {
  stores::Connection db(Central());
  db.Execute("DROP SCHEMA public CASCADE");
  db.Execute("CREATE SCHEMA public");
  RunSqlFile(db, SourceDir() + "/db/postgres.sql");
}

// An immediate restart runs "scripts/pg restart <dir_> immediate"; the shell splits at spaces, so
// dir_ must be one word.
void PrivatePostgres::Run(const std::string& command, const std::string& mode) {
  const std::string line =
      SourceDir() + "/scripts/pg " + command + " " + dir_ + " " + mode + " >/dev/null";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
}

}  // namespace testsupport
