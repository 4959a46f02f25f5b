// LinkPool: the links (open ODBC connections) that closed Connections left for the next open of
// the same connection string in this process, so that a program that opens and closes a
// connection per procedure does not log in to the server every time. A link comes back clean
// (see ConnectionState::Close); one that lost its server never comes back.
//
// Links are kept by family (what reaches one database: the connection string, and the working
// folder a relative file name depends on) and version (for the catalogue's file-database string,
// the file's stamp: a link to a file replaced or changed since is never handed out again, and is
// closed when the new version is asked for). A link to a SQLite file that has been replaced by
// another at the same path is closed too. A link idle longer than a minute is closed at the next
// use of the pool.
//
// Safe for concurrent access from multiple threads without any external synchronization; a link
// taken out belongs to the taker alone.
#ifndef KAVRO_STORES_LINK_POOL_H_
#define KAVRO_STORES_LINK_POOL_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "stores/link.h"

namespace stores {

class LinkPool {
 public:
  // At most this many idle links, and for at most this long.
  static constexpr size_t kMaxIdle = 64;
  static constexpr std::chrono::seconds kMaxIdleTime{60};

  // The pool of this process (of this copy of the record-store layer).
  static LinkPool& Process();

  LinkPool() = default;
  ~LinkPool();
  LinkPool(const LinkPool&) = delete;
  LinkPool& operator=(const LinkPool&) = delete;

  // The most recently kept link of `family` at `version`, or null.
  std::unique_ptr<Link> Take(const std::string& family, const std::string& version)
      EXCLUDES(mutex_);
  // Keeps `link` for a later Take.
  void Give(const std::string& family, const std::string& version, std::unique_ptr<Link> link)
      EXCLUDES(mutex_);

  size_t idle_count() EXCLUDES(mutex_);

 private:
  struct Idle {
    std::string family;
    std::string version;
    std::unique_ptr<Link> link;
  };

  // Moves the links too old to keep (and, for `family`, those of another version) out of the
  // pool into `closing`, to be closed once the lock is let go.
  void Expire(const std::string* family, const std::string* version,
              std::vector<std::unique_ptr<Link>>* closing) REQUIRES(mutex_);

  base::Mutex mutex_;
  std::vector<Idle> idle_ GUARDED_BY(mutex_);  // oldest first
};

}  // namespace stores

#endif  // KAVRO_STORES_LINK_POOL_H_
