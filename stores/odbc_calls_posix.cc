// unixODBC's narrow calls, which carry the program's UTF-8 to the drivers as it is (the drivers
// the system uses, psqlODBC and the SQLite driver, take and give UTF-8).
#include "stores/odbc_calls.h"

#include "stores/connection_string.h"

namespace stores::odbc {

namespace {

// Passes text to unixODBC's narrow calls byte for byte, so the text conversions only copy and a
// text unit is one byte. Outgoing strings go by pointer with an explicit length, and the caller's
// string must live until the call returns. Incoming text lands in a zeroed stack buffer and is
// copied out up to its first null. When a call fails, the caller's string is left as it was and
// the return code goes back unchanged.
SQLCHAR* In(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
}

std::string Out(const SQLCHAR* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

const SQLSMALLINT kTextCType = SQL_C_CHAR;
const SQLSMALLINT kTextSqlType = SQL_VARCHAR;
const SQLSMALLINT kLongTextSqlType = SQL_LONGVARCHAR;
const size_t kTextUnitBytes = 1;

std::string DriverText(std::string_view utf8) { return std::string(utf8); }

std::string TextFromDriver(std::string_view driver_text) { return std::string(driver_text); }

// With no window and SQL_DRIVER_NOPROMPT, the driver must connect from the string alone or fail;
// the completed string it could give back is not asked for.
SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& odbc_string) {
  return SQLDriverConnect(dbc, nullptr, In(odbc_string),
                          static_cast<SQLSMALLINT>(odbc_string.size()), nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT);
}

SQLRETURN Prepare(SQLHSTMT statement, const std::string& sql) {
  // The SQLite driver reads past the end of a text given as SQL_NTS: always pass its length.
  return SQLPrepare(statement, In(sql), static_cast<SQLINTEGER>(sql.size()));
}

bool ReadDiagnosticRecord(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record,
                          DiagnosticRecord* out) {
  SQLCHAR state[6] = {0};
  SQLCHAR message[2048] = {0};
  SQLSMALLINT length = 0;
  // Records count from 1, and SQL_NO_DATA past the last one is not a success, so a caller can step
  // upwards until this gives false. A message too long for the buffer still succeeds with a
  // warning and arrives cut to 2047 bytes.
  if (!SQL_SUCCEEDED(SQLGetDiagRec(handle_type, handle, record, state, &out->native, message,
                                   sizeof message, &length))) {
    return false;
  }
  out->state = Out(state);
  out->message = Out(message);
  return true;
}

SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, std::string* name,
                         SQLSMALLINT* type) {
  SQLCHAR text[512] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLDescribeCol(statement, column, text, sizeof text, &length, type, nullptr,
                                      nullptr, nullptr);
  if (SQL_SUCCEEDED(rc)) *name = Out(text);
  return rc;
}

SQLRETURN ColumnTextAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                              std::string* text) {
  SQLCHAR value[512] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc =
      SQLColAttribute(statement, column, field, value, sizeof value, &length, nullptr);
  if (SQL_SUCCEEDED(rc)) *text = Out(value);
  return rc;
}

SQLRETURN InfoText(SQLHDBC dbc, SQLUSMALLINT item, std::string* text) {
  SQLCHAR value[256] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetInfo(dbc, item, value, sizeof value, &length);
  if (SQL_SUCCEEDED(rc)) *text = Out(value);
  return rc;
}

SQLRETURN PrimaryKeys(SQLHSTMT statement, const std::string& schema, const std::string& table) {
  // A null schema leaves the search open to whichever schema applies, while an empty string would
  // ask for tables that have no schema.
  return SQLPrimaryKeys(statement, nullptr, 0, schema.empty() ? nullptr : In(schema),
                        static_cast<SQLSMALLINT>(schema.size()), In(table),
                        static_cast<SQLSMALLINT>(table.size()));
}

// A semicolon ends a value in a connection string, so the file name is quoted: bare,
// "/data/a;b.db" would end at "/data/a".
std::string FileDatabaseOdbcString(const std::string& file) {
  // The driver would make an empty database where the file is missing.
  return "Driver={SQLite3};Database=" + QuoteOdbcValue(file) + ";NoCreat=1;";
}

}  // namespace stores::odbc
