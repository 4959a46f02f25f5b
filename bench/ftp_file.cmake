# The FTP server's file over 20,000 passes of the service build (ftp_file_bench): its size stays
# bounded, our expired accounts go, the site's own content stays. In this process, on SQLite.
add_executable(ftp_file_bench ftp_file_bench.cc)
target_link_libraries(ftp_file_bench PRIVATE kavro_rotator kavro_test_support)
