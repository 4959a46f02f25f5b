// Transaction: the caller's transaction on a Connection for the length of a scope. The statements
// and row-set updates made on the connection in between take effect together at Commit; leaving
// the scope without Commit rolls them back. Used by the thread that uses its connection.
#ifndef KAVRO_STORES_TRANSACTION_H_
#define KAVRO_STORES_TRANSACTION_H_

#include "stores/connection.h"

namespace stores {

class Transaction {
 public:
  // Begins; throws Error when the connection cannot (see Connection::BeginTransaction).
  explicit Transaction(Connection& connection) : connection_(connection) {
    connection_.BeginTransaction();
  }
  ~Transaction() {
    if (!open_ || !connection_.is_open()) return;
    try {
      connection_.RollbackTransaction();
    } catch (...) {  // the connection is then not kept: its transaction ends with it
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    open_ = false;
    connection_.CommitTransaction();
  }
  void Rollback() {
    open_ = false;
    connection_.RollbackTransaction();
  }

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace stores

#endif  // KAVRO_STORES_TRANSACTION_H_
