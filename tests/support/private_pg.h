// A PostgreSQL of the caller's own, for the tests that restart or freeze their server and for the
// benchmarks, which run outside the tests' shared server: started by scripts/pg in a folder under
// ProcessDir() and stopped (resumed first when frozen) with the object. Reachable only through its
// Unix socket, as the shared one. One owner, on one thread.
#ifndef KAVRO_TESTS_SUPPORT_PRIVATE_PG_H_
#define KAVRO_TESTS_SUPPORT_PRIVATE_PG_H_

#include <string>

namespace testsupport {

class PrivatePostgres {
 public:
  // Starts it in ProcessDir()/`name`; throws std::runtime_error when scripts/pg fails.
  explicit PrivatePostgres(const std::string& name = "pg");
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // Every session ends: with a goodbye (fast), or killed without one as in a crash (immediate).
  enum class Stop { kFast, kImmediate };
  void Restart(Stop stop = Stop::kFast);
  void Down();  // stopped, its cluster kept: a connection is refused
  void Up();
  void Pause();  // SIGSTOP: the server stops answering, its socket stays open
  void Resume();

  const std::string& socket() const { return socket_; }      // the socket folder
  const std::string& password() const { return password_; }  // role sa's made-up password
  // The central connection string of the rotation program, reaching database zumeo.
  std::string Central() const;
  // Empties database zumeo and creates the central tables from db/postgres.sql.
  void ResetTables() const;

 private:
  void Run(const std::string& command, const std::string& mode = "");

  std::string dir_;
  std::string socket_;
  std::string password_;
  bool paused_ = false;
};

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_PRIVATE_PG_H_
