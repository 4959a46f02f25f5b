# The COM binary interfaces (com.h, header only), the helpers both sides of the boundary use
# (com_call.h), the page-object protocol (asp.h), and where a loaded in-process server lies.
add_library(kavro_com STATIC com_call.cc library_path_posix.cc)
target_include_directories(kavro_com PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_com PUBLIC kavro_base ${CMAKE_DL_LIBS})

kavro_test(kavro_com_test SOURCES com_call_test.cc LIBS kavro_com LABEL unit)
