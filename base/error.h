// Error: the one kind of failure every part of the system raises. It carries a number (the
// driver's native code for a database error, errno for a system error, otherwise one of the codes
// below) and a description that is safe to show: it never holds a password or a connection string.
// An Error is a value: copy it and throw it from any thread.
#ifndef KAVRO_BASE_ERROR_H_
#define KAVRO_BASE_ERROR_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// The system's own error numbers, for failures that come from neither a driver nor the OS.
enum ErrorCode : long {
  // A value that cannot be turned into the kind asked for. Not 13, the number such a failure
  // often carries elsewhere: errno 13 is "Permission denied", and one number must not stand for
  // both in a report.
  kTypeMismatch = 3421,
  kObjectNotSet = 91,       // a page object used before the page bound it
  kInvalidUseOfNull = 94,   // Null turned into text for a call, or a number read from Null
  kBadFileName = 52,        // a path the platform cannot use
  kFileNotFound = 53,       // a file the system only reads is missing
  kInvalidSetting = 380,    // a setting that is missing or malformed
  kNoCurrentRow = 3021,     // field read or Update with no current row
  kItemNotFound = 3265,     // no column of that name in the row set
  kOperationFailed = 3704,  // operation on a closed row set or connection
  kNotUpdatable = 3251,     // a write to a row set that cannot store it (read-only, no row key)
  kOutOfMemory = 7,         // an allocation failed
  kInternalError = 51,      // a failure of the program itself: no better number is known
  kRowNotLocated = -2147217864,   // Update found no row, or more than one, to store into
  kTimeoutExpired = -2147217871,  // a database that did not answer within its timeout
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

// The error of a failed system call: number `number` (an errno value), description `context`, a
// colon and the system's text for the number ("cannot write /x/y: Permission denied"). The one
// place such a description is made, so that every system failure reads alike.
Error SystemError(std::string_view context, int number);

// Any failure as an Error: an Error as it is, a std::system_error with its code, an allocation
// failure as kOutOfMemory, anything else as kInternalError with its what() text. The edges that
// catch std::exception report through this, so that every failure has a number.
Error ErrorOf(const std::exception& failure);

// "error <number>: <description>" on one line (line breaks become blanks): the one form in
// which a failure is shown, to a log, a visitor or a message box.
std::string ErrorText(const Error& error);

// "<program>: error <number>: <description>": a program's error line.
std::string ErrorLine(std::string_view program, const std::exception& failure);

}  // namespace base

#endif  // KAVRO_BASE_ERROR_H_
