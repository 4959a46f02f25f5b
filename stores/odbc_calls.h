// The driver manager's calls that carry text, in the form each system's driver manager takes it.
// The program's text is UTF-8. unixODBC's narrow calls pass UTF-8 through to the drivers as it
// is; Windows reads narrow ODBC text in the system's ANSI code page, so there the layer makes the
// wide calls, in UTF-16, which mean the same everywhere. Every text that goes into or comes out
// of the driver manager (statements, connection strings, names, diagnostics, bound values and
// column data) passes through here. Also here: the driver that serves the catalogue's file
// database on each system.
//
// Plain functions of their arguments and the handles given: a handle's thread rule is that of
// the connection it belongs to.
#ifndef KAVRO_STORES_ODBC_CALLS_H_
#define KAVRO_STORES_ODBC_CALLS_H_

#include <string>
#include <string_view>

#include "stores/odbc_api.h"

namespace stores::odbc {

// How the driver takes and gives text data: the C type of bound text and of text read from a
// column (SQL_C_CHAR or SQL_C_WCHAR), the SQL types a text parameter is declared as, and the
// bytes one unit of that text takes (also the size of its terminating null).
extern const SQLSMALLINT kTextCType;
extern const SQLSMALLINT kTextSqlType;
extern const SQLSMALLINT kLongTextSqlType;
extern const size_t kTextUnitBytes;

// UTF-8 as the driver's text data (bytes of kTextCType), and back. DriverText throws
// base::Error (kTypeMismatch) for bytes that are not UTF-8; TextFromDriver for text that no
// UTF-8 can stand for.
std::string DriverText(std::string_view utf8);
std::string TextFromDriver(std::string_view driver_text);

// SQLDriverConnect without a window, with the connection string `odbc_string`.
SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& odbc_string);

// SQLPrepare of `sql`.
SQLRETURN Prepare(SQLHSTMT statement, const std::string& sql);

// Diagnostic record `record` of `handle`; false when there is none.
struct DiagnosticRecord {
  std::string state;  // the SQLSTATE, five characters
  SQLINTEGER native = 0;
  std::string message;
};
bool ReadDiagnosticRecord(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT record,
                          DiagnosticRecord* out);

// SQLDescribeCol's name and SQL type of column `column` (1-based).
SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, std::string* name,
                         SQLSMALLINT* type);

// SQLColAttribute's text attribute `field` of column `column`.
SQLRETURN ColumnTextAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                              std::string* text);

// SQLGetInfo's text item `item`.
SQLRETURN InfoText(SQLHDBC dbc, SQLUSMALLINT item, std::string* text);

// SQLPrimaryKeys of `table` in `schema` (none when empty) of the current catalogue.
SQLRETURN PrimaryKeys(SQLHSTMT statement, const std::string& schema, const std::string& table);

// The ODBC connection string that opens the catalogue's file database `file`, which must exist:
// a Jet (Access) file through the Access driver on Windows, an SQLite file through the SQLite
// driver elsewhere.
std::string FileDatabaseOdbcString(const std::string& file);

}  // namespace stores::odbc

#endif  // KAVRO_STORES_ODBC_CALLS_H_
