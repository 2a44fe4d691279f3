# The script debugger server: http-parser, libuv, OpenSSL and ICU beside V8.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY NAMES http_parser REQUIRED)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
add_subdirectory(${CMAKE_SOURCE_DIR}/inspector ${CMAKE_BINARY_DIR}/inspector)
target_link_libraries(Corvex PRIVATE corvex_inspector)
target_compile_definitions(Corvex PRIVATE CORVEX_HAS_INSPECTOR)
# Corvex exports the agent's public members, and nothing else, so outside programs can drive the server.
target_link_options(Corvex PRIVATE "-Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/inspector/exports.list")
set_property(TARGET Corvex APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/inspector/exports.list)
