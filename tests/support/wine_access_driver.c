/*
 * For the tests of the Windows build under Wine only, built for the host: the ODBC driver that
 * the tests' odbcinst.ini registers as "Microsoft Access Driver (*.mdb)". Wine's driver manager
 * hands a Windows program's calls to the host's unixODBC, which loads this library for that name.
 * There is no Access driver on the host, and the SQLite driver that stands in for it knows neither
 * the Access driver's DBQ= nor a Windows path: this library depends on the SQLite driver, so
 * every entry point but the one below is the SQLite driver's own, and this one rewrites the
 * connection string before it passes it on:
 *
 *   DBQ=Z:\site\servers.asp  ->  Database=/site/servers.asp;NoCreat=1
 *
 * (the Access driver never makes a database that is not there). Drive Z: is the root of the host;
 * another drive is its folder in the Wine prefix. The SQLite driver has narrow entry points only,
 * so the driver manager turns a program's wide connect into this one.
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef KAVRO_SQLITE_DRIVER
#error "KAVRO_SQLITE_DRIVER names the SQLite driver's library"
#endif

enum { kMaxText = 8192 };

/* The SQLite driver's own entry point `name`, from the library this one depends on. */
static void* Real(const char* name) {
  void* driver = dlopen(KAVRO_SQLITE_DRIVER, RTLD_NOW);
  return driver != NULL ? dlsym(driver, name) : NULL;
}

/* The host's path of the Windows path `dos` (drive letter, colon, separator); 0 when it does
   not fit. */
static int HostPath(const char* dos, char* out, size_t size) {
  const char drive = (char)tolower((unsigned char)dos[0]);
  const char* prefix = getenv("WINEPREFIX");
  const int written = drive == 'z' ? snprintf(out, size, "%s", dos + 2)
                                   : snprintf(out, size, "%s/dosdevices/%c:%s",
                                              prefix != NULL ? prefix : "", drive, dos + 2);
  if (written < 0 || (size_t)written >= size) return 0;
  for (char* c = out; *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }
  return 1;
}

/* `in` with its DBQ= pair replaced; the other pairs as they stand. 0 when it does not fit. */
static int Rewrite(const char* in, char* out, size_t size) {
  char rest[kMaxText] = "";
  char database[kMaxText] = "";
  const char* pair = in;
  while (*pair != '\0') {
    const char* end = strchr(pair, ';');
    const size_t length = end != NULL ? (size_t)(end - pair) : strlen(pair);
    if (length > 4 && strncasecmp(pair, "DBQ=", 4) == 0 && length - 4 < sizeof database) {
      char value[kMaxText];
      memcpy(value, pair + 4, length - 4);
      value[length - 4] = '\0';
      if (isalpha((unsigned char)value[0]) && value[1] == ':') {
        if (!HostPath(value, database, sizeof database)) return 0;
      } else {
        memcpy(database, value, length - 3);
      }
    } else if (length > 0 && strlen(rest) + length + 2 < sizeof rest) {
      strncat(rest, pair, length);
      strcat(rest, ";");
    }
    pair += length;
    if (*pair == ';') ++pair;
  }
  const int written = database[0] != '\0'
                          ? snprintf(out, size, "%sDatabase=%s;NoCreat=1;", rest, database)
                          : snprintf(out, size, "%s", in);
  return written >= 0 && (size_t)written < size;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length,
                                   SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                                   SQLUSMALLINT completion) {
  typedef SQLRETURN (*Connect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                               SQLSMALLINT*, SQLUSMALLINT);
  const Connect real = (Connect)Real("SQLDriverConnect");
  char given[kMaxText];
  char told[kMaxText];
  const size_t length = in_length == SQL_NTS ? strlen((const char*)in) : (size_t)in_length;
  if (real == NULL || length >= sizeof given) return SQL_ERROR;
  memcpy(given, in, length);
  given[length] = '\0';
  if (!Rewrite(given, told, sizeof told)) return SQL_ERROR;
  return real(dbc, window, (SQLCHAR*)told, SQL_NTS, out, out_size, out_length, completion);
}
