// The driver manager's wide calls (UTF-16), under their own names: the narrow ones would read and
// write text in the system's ANSI code page (and under Wine they are stubs that end the program).
#include "stores/odbc_calls.h"

#include "base/error.h"
#include "base/wide_text.h"
#include "stores/connection_string.h"

namespace stores::odbc {

namespace {

// Converts the program's UTF-8 to UTF-16 for the driver manager's wide calls and converts what
// they return back to UTF-8. Outgoing text is held in a local wide string that lives until the
// call returns, and its length is given in 16-bit units. Incoming text is read from a zeroed stack
// buffer up to its first null. Buffer sizes need care, because some of the wide calls count units
// and others count bytes.
std::wstring Wide(std::string_view utf8) { return base::WideFromUtf8(utf8); }

// Takes a non-const reference, so a temporary cannot be passed and the pointer always comes from a
// named string.
SQLWCHAR* In(std::wstring& text) { return text.data(); }

std::string Out(const SQLWCHAR* text) { return base::Utf8FromWide(text); }

// The capacity in units, for calls that count characters: an array of 512 gives 512, where sizeof
// would give 1024 and let the driver write past its end.
template <size_t N>
SQLSMALLINT Units(const SQLWCHAR (&)[N]) {
  return static_cast<SQLSMALLINT>(N);
}

}  // namespace

const SQLSMALLINT kTextCType = SQL_C_WCHAR;
const SQLSMALLINT kTextSqlType = SQL_WVARCHAR;
const SQLSMALLINT kLongTextSqlType = SQL_WLONGVARCHAR;
const size_t kTextUnitBytes = sizeof(SQLWCHAR);

// The result is raw UTF-16 bytes without a terminating null, so its size is a byte count: "ab"
// becomes 4 bytes.
std::string DriverText(std::string_view utf8) {
  const std::wstring wide = Wide(utf8);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string TextFromDriver(std::string_view driver_text) {
  // Copying into a wide string gives the units their proper alignment, which a view of bytes does
  // not promise. The division rounds down, so 5 bytes give 2 units and the odd byte is dropped.
  std::wstring wide(driver_text.size() / sizeof(wchar_t), L'\0');
  driver_text.copy(reinterpret_cast<char*>(wide.data()), wide.size() * sizeof(wchar_t));
  return base::Utf8FromWide(wide);
}

SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& odbc_string) {
  std::wstring text = Wide(odbc_string);
  return SQLDriverConnectW(dbc, nullptr, In(text), static_cast<SQLSMALLINT>(text.size()), nullptr,
                           0, nullptr, SQL_DRIVER_NOPROMPT);
}

SQLRETURN Prepare(SQLHSTMT statement, const std::string& sql) {
  std::wstring text = Wide(sql);
  return SQLPrepareW(statement, In(text), static_cast<SQLINTEGER>(text.size()));
}

bool ReadDiagnosticRecord(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record,
                          DiagnosticRecord* out) {
  SQLWCHAR state[6] = {0};
  SQLWCHAR message[2048] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(handle_type, handle, record, state, &out->native, message,
                                    Units(message), &length))) {
    return false;
  }
  try {
    out->state = Out(state);
    out->message = Out(message);
  } catch (const base::Error&) {
    out->message = "(a message that is not text)";
  }
  return true;
}

SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, std::string* name,
                         SQLSMALLINT* type) {
  SQLWCHAR text[512] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLDescribeColW(statement, column, text, Units(text), &length, type, nullptr,
                                       nullptr, nullptr);
  if (SQL_SUCCEEDED(rc)) *name = Out(text);
  return rc;
}

SQLRETURN ColumnTextAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                              std::string* text) {
  SQLWCHAR value[512] = {0};
  SQLSMALLINT length = 0;
  // SQLColAttributeW takes the buffer's size in bytes, unlike SQLDescribeColW, hence sizeof (1024)
  // and not Units (512).
  const SQLRETURN rc =
      SQLColAttributeW(statement, column, field, value, sizeof value, &length, nullptr);
  if (SQL_SUCCEEDED(rc)) *text = Out(value);
  return rc;
}

SQLRETURN InfoText(SQLHDBC dbc, SQLUSMALLINT item, std::string* text) {
  SQLWCHAR value[256] = {0};
  SQLSMALLINT length = 0;
  // SQLGetInfoW also counts bytes: 512 for these 256 units.
  const SQLRETURN rc = SQLGetInfoW(dbc, item, value, sizeof value, &length);
  if (SQL_SUCCEEDED(rc)) *text = Out(value);
  return rc;
}

SQLRETURN PrimaryKeys(SQLHSTMT statement, const std::string& schema, const std::string& table) {
  std::wstring wide_schema = Wide(schema);
  std::wstring wide_table = Wide(table);
  // Null, not an empty string, when no schema is given: an empty one would match only tables
  // without a schema.
  return SQLPrimaryKeysW(statement, nullptr, 0, schema.empty() ? nullptr : In(wide_schema),
                         static_cast<SQLSMALLINT>(wide_schema.size()), In(wide_table),
                         static_cast<SQLSMALLINT>(wide_table.size()));
}

std::string FileDatabaseOdbcString(const std::string& file) {
  return "Driver={Microsoft Access Driver (*.mdb)};DBQ=" + QuoteOdbcValue(file) + ";";
}

}  // namespace stores::odbc
