-- The central site database and the server catalogue, for Microsoft SQL Server (written for the
-- site's own server; not tried here); the package's schema files are split from it by
-- packaging/make_schema.cmake. One statement per ";" at a line end. Text is nvarchar so that
-- Chinese text does not depend on the database's collation.
--
-- Central tables. serv, addr and ziliao are found by their id; two serv rows may still share a
-- servername. SQL Server has no row identity that a statement can name, so user_main and online
-- carry a key of their own here: rows set aside for writing are found again by it.

CREATE TABLE serv (
  id int NOT NULL PRIMARY KEY,
  servername nvarchar(50) NULL,
  times datetime NULL,
  servencryptname nvarchar(50) NULL,
  servencryptpwd nvarchar(50) NULL,
  tempurl nvarchar(255) NULL,
  addr nvarchar(255) NULL
);

CREATE TABLE addr (
  id int NOT NULL PRIMARY KEY,
  filename nvarchar(255) NULL,
  href_id int NULL,
  free int NULL
);

CREATE TABLE ziliao (
  id int NOT NULL PRIMARY KEY,
  num1 int NULL,
  money1 decimal(12, 2) NULL
);

CREATE TABLE log (
  id int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
  dotime datetime NULL,
  ip nvarchar(50) NULL,
  movieid int NULL,
  addrid int NULL,
  servid int NULL,
  username nvarchar(50) NULL,
  vhour int NULL,
  vday int NULL,
  vmonth int NULL,
  vyear int NULL,
  vweek int NULL
);

CREATE INDEX log_username_addrid ON log (username, addrid);

CREATE TABLE user_main (
  id int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
  username nvarchar(50) NULL,
  passwd nvarchar(50) NULL,
  u_mox int NULL,
  money_num decimal(12, 2) NULL,
  overtime datetime NULL
);

CREATE TABLE online (
  id int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
  name1 nvarchar(50) NULL,
  lasttime datetime NULL,
  servid int NULL
);

CREATE TABLE errdata (
  id int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
  neirong nvarchar(255) NULL
);

-- Catalogue tables: the rotation program's local server catalogue. Only read.

CREATE TABLE sqlip (
  sqlip nvarchar(255) NULL,
  sqlpwd nvarchar(255) NULL
);

CREATE TABLE realserv (
  servname nvarchar(50) NULL,
  servdizhi nvarchar(255) NULL,
  selectnum int NULL,
  lepath nvarchar(255) NULL
);

CREATE TABLE serv_u (
  servname nvarchar(50) NULL,
  servdizhi nvarchar(255) NULL,
  shudu float NULL,
  ip int NULL,
  homedir nvarchar(255) NULL,
  timeout int NULL,
  timenum int NULL,
  maxnrusers int NULL,
  SessionTimeOut int NULL
);
