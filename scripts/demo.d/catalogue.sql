-- The demo site's catalogue: where the central database is, one streaming and one FTP server.
-- @SITE@ is replaced by the demo's site folder.
INSERT INTO sqlip (sqlip, sqlpwd) VALUES ('localhost', 'demo-not-a-real-password');
INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES ('real1', '@SITE@/real1', 1, 'Content/films');
INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, maxnrusers, SessionTimeOut) VALUES ('ftp1', '@SITE@/ftp1', 50, 2, '/srv/ftp/films', 600, 1, 10, 0);
