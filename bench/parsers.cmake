# Fuzz targets of the parsers that read what comes from outside: the page host's request text
# (percent-decoding, query and cookie splitting), its client-address rule, and the splitter of
# connection strings.
kavro_fuzz_target(url_text_fuzz
  UNDER_TEST pagehost/url_text.cc
  CHECKS url_text_fuzz_test.cc
  LINK kavro_base)

kavro_fuzz_target(client_address_fuzz
  UNDER_TEST pagehost/http_request.cc pagehost/config.cc pagehost/url_text.cc
  CHECKS client_address_fuzz_test.cc
  LINK kavro_files kavro_base)

kavro_fuzz_target(connection_string_fuzz
  UNDER_TEST stores/connection_string.cc
  CHECKS connection_string_fuzz_test.cc
  LINK kavro_base)
