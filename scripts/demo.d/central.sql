-- The demo site's central rows: both servers last rotated long ago, one film on the FTP server
-- priced 5 points, and a member with 20 points who is logged in.
INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) VALUES (1, 'real1', '2026-01-01 00:00:00', 'realuser', '1000000000', 'on', 'rtsp://media.example.com:554/films');
INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) VALUES (2, 'ftp1', '2026-01-01 00:00:00', 'kavro1000000000', 'ftp-demo-password', 'on', 'ftp://files.example.com:21/films');
INSERT INTO addr (id, filename, href_id, free) VALUES (7, 'film7.zip', 2, 0);
INSERT INTO ziliao (id, num1, money1) VALUES (3, 0, 5);
INSERT INTO user_main (username, passwd, u_mox, money_num, overtime) VALUES ('alice', 'alice-demo-pw', 0, 20, NULL);
INSERT INTO online (name1, lasttime, servid) VALUES ('alice', '2026-01-01 00:00:00', NULL);
