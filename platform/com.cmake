# The COM binary interfaces (com.h, header only) and the helpers both sides of the boundary use
# (com_call.h), plus the page-object protocol (asp.h).
add_library(kavro_com STATIC com_call.cc)
target_include_directories(kavro_com PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_com PUBLIC kavro_base)

kavro_test(kavro_com_test SOURCES com_call_test.cc LIBS kavro_com LABEL unit)
