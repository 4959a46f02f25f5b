# The pages in a real browser: headless chromium, driven over its DevTools pipe, against the built
# pagehost with the component and a SQLite central database. The tests skip themselves where
# chromium is not installed; nlohmann-json3-dev reads the protocol's messages.
find_package(nlohmann_json 3 REQUIRED)
kavro_test(browser_e2e_test
  SOURCES browser/chromium.cc browser/browser_test.cc component/page_host_fixture.cc
  LIBS kavro_stores kavro_platform nlohmann_json::nlohmann_json
  LABEL browser
  BACKENDS sqlite)
target_compile_definitions(browser_e2e_test PRIVATE
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>")
add_dependencies(browser_e2e_test pagehost kavrosp)
