// How a pass's failures name what they concern, and the values a pass takes from the catalogue
// (servers.asp) and from a server's row of serv, checked before they are used.
//
// The record store and the code page say what failed ("the query failed: ...", "a character
// cannot be represented in code page CP936") but not for which server, file or table: the step
// that knows says it (WithContext), and the failure goes on, with its number unchanged, to the one
// place that reports it. A value that cannot be used fails the server with one description naming
// the server, the table and the column, and what is wrong with the value, never the value itself
// (it may be a credential, or a path that is not ours to show).
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_ROTATOR_SERVER_VALUES_H_
#define KAVRO_ROTATOR_SERVER_VALUES_H_

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/value.h"

namespace rotator {

// How failures name a server: "streaming server real1", "FTP server ftp1".
std::string ServerLabel(bool streaming, const base::Value& name);

// Runs `step` and returns what it returns; a base::Error out of it goes on as the same number
// with "`context`: " before its description.
template <typename Step>
auto WithContext(const std::string& context, Step&& step) -> decltype(step()) {
  try {
    return std::forward<Step>(step)();
  } catch (const base::Error& failure) {
    throw base::Error(failure.number(), context + ": " + failure.description());
  }
}

// A column a value was read from: a catalogue table (realserv, serv_u) or serv.
struct Column {
  std::string server;  // ServerLabel
  std::string table;
  std::string name;
};

// "FTP server ftp1: column shudu of serv_u in servers.asp".
std::string Describe(const Column& column);

// Text for a file or a call. Null fails (kInvalidUseOfNull).
std::string RequiredText(const base::Value& value, const Column& column);

// One line of a file: Null is the empty text; a CR or LF fails (kInvalidSetting), since it would
// add lines that the file's reader takes for entries of their own.
std::string LineText(const base::Value& value, const Column& column);

// A server's folder. Null or empty fails (kBadFileName): the files would land at the root.
std::string Folder(const base::Value& value, const Column& column);

// The name of one file in a folder. Empty, ".", "..", or holding "/", "\" or NUL fails
// (kBadFileName): the path would name the folder itself or reach out of it.
std::string FileName(const base::Value& value, const Column& column);

// A finite number, or text that reads as one; Null stays Null when `null_allowed`, otherwise
// fails (kInvalidUseOfNull); other text, an infinity or NaN fails (kTypeMismatch). A database that
// keeps whatever it is given in a numeric column (SQLite) hands such text back as it stands.
base::Value Number(const base::Value& value, const Column& column, bool null_allowed);

// The range of a catalogue's whole-number column (selectnum, timenum): 32 bits, as the value
// model's longer whole number.
inline constexpr double kLeastWholeNumber = -2147483648.0;
inline constexpr double kGreatestWholeNumber = 2147483647.0;

// A whole number in that range, as Number takes it and then as a 32-bit whole number; Null as
// Number treats it. A fraction or a number beyond the range fails (kTypeMismatch), as text does:
// a period of 1e300 units is no period of one unit, nor 0.5 one of none.
base::Value WholeNumber(const base::Value& value, const Column& column, bool null_allowed);

// The FTP server's SpeedLimitDown for `shudu` (a Number): shudu x 1024, which must be a number the
// FTP server reads, a 32-bit whole number's range; beyond it fails (kTypeMismatch) naming the
// column.
double SpeedLimitDown(const base::Value& shudu, const Column& column);

// A date-time, or nullopt for Null; anything that is not a date-time fails (kTypeMismatch).
std::optional<double> OptionalDateTime(const base::Value& value, const Column& column);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_SERVER_VALUES_H_
