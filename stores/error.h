// Error: the one kind of failure every part of the system raises. It carries a number (the
// driver's native code for a database error, errno for a system error, otherwise one of the codes
// below) and a description that is safe to show: it never holds a password or a connection string.
#ifndef KAVRO_STORES_ERROR_H_
#define KAVRO_STORES_ERROR_H_

#include <stdexcept>
#include <string>

namespace stores {

// The system's own error numbers, for failures that come from neither a driver nor the OS.
enum ErrorCode : long {
  kTypeMismatch = 13,       // a value that cannot be turned into the kind asked for
  kObjectNotSet = 91,       // a page object used before the page bound it
  kInvalidUseOfNull = 94,   // Null turned into text for a call, or a number read from Null
  kBadFileName = 52,        // a path the platform cannot use
  kFileNotFound = 53,       // a file the system only reads is missing
  kInvalidSetting = 380,    // a setting that is missing or malformed
  kNoCurrentRow = 3021,     // field read or Update with no current row
  kItemNotFound = 3265,     // no column of that name in the row set
  kOperationFailed = 3704,  // operation on a closed row set or connection
};

class Error : public std::runtime_error {
 public:
  Error(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  long number() const { return number_; }
  std::string description() const { return what(); }

 private:
  long number_;
};

}  // namespace stores

#endif  // KAVRO_STORES_ERROR_H_
