-- The central site database and the server catalogue, for SQLite: the embedded central database
-- of the demo and the tests, and the catalogue file servers.asp; the package's schema files are
-- split from it by packaging/make_schema.cmake. One statement per ";" at a line end.
--
-- Central tables. serv, addr and ziliao are found by their id; two serv rows may still share a
-- servername. user_main and online have no key: rows set aside for writing are found again by
-- the rowid. Date-time columns are declared DATETIME so that the driver returns date-times; they
-- hold the text "YYYY-MM-DD HH:MM:SS[.fff]", which sorts and compares as the times do.

CREATE TABLE serv (
  id INTEGER PRIMARY KEY,
  servername VARCHAR(50),
  times DATETIME,
  servencryptname VARCHAR(50),
  servencryptpwd VARCHAR(50),
  tempurl VARCHAR(255),
  addr VARCHAR(255)
);

CREATE TABLE addr (
  id INTEGER PRIMARY KEY,
  filename VARCHAR(255),
  href_id INTEGER,
  free INTEGER
);

CREATE TABLE ziliao (
  id INTEGER PRIMARY KEY,
  num1 INTEGER,
  money1 NUMERIC(12, 2)
);

CREATE TABLE log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  dotime DATETIME,
  ip VARCHAR(50),
  movieid INTEGER,
  addrid INTEGER,
  servid INTEGER,
  username VARCHAR(50),
  vhour INTEGER,
  vday INTEGER,
  vmonth INTEGER,
  vyear INTEGER,
  vweek INTEGER
);

CREATE INDEX log_username_addrid ON log (username, addrid);

CREATE TABLE user_main (
  username VARCHAR(50),
  passwd VARCHAR(50),
  u_mox INTEGER,
  money_num NUMERIC(12, 2),
  overtime DATETIME
);

CREATE TABLE online (
  name1 VARCHAR(50),
  lasttime DATETIME,
  servid INTEGER
);

CREATE TABLE errdata (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  neirong VARCHAR(255)
);

-- Catalogue tables: the rotation program's local server catalogue, the file servers.asp beside
-- the program. Only read; rows come back in the order they were added.

CREATE TABLE sqlip (
  sqlip VARCHAR(255),
  sqlpwd VARCHAR(255)
);

CREATE TABLE realserv (
  servname VARCHAR(50),
  servdizhi VARCHAR(255),
  selectnum INTEGER,
  lepath VARCHAR(255)
);

CREATE TABLE serv_u (
  servname VARCHAR(50),
  servdizhi VARCHAR(255),
  shudu DOUBLE,
  ip INTEGER,
  homedir VARCHAR(255),
  timeout INTEGER,
  timenum INTEGER,
  maxnrusers INTEGER,
  SessionTimeOut INTEGER
);
