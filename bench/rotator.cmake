# One forced pass of the rotation program over 1000 servers against the private PostgreSQL, set
# against its unavoidable parts. Run: scripts/pg start <build>/pgtest, then rotator_bench.
add_executable(rotator_bench rotator_bench.cc)
target_link_libraries(rotator_bench PRIVATE kavro_rotator kavro_test_support benchmark::benchmark)
