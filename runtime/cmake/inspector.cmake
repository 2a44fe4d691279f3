# The script debugger server: http-parser, libuv, OpenSSL and ICU beside V8.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY NAMES http_parser REQUIRED)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET GLOBAL icu-uc)

# Compiling and running the game's script, shared by the plain and the debug run.
add_library(corvex_script_runner STATIC ${CMAKE_SOURCE_DIR}/runtime/script_runner.cpp
  ${CMAKE_SOURCE_DIR}/runtime/script_line_map.cpp ${CMAKE_SOURCE_DIR}/runtime/ide_channel.cpp
  ${CMAKE_SOURCE_DIR}/runtime/json_text.cpp)
target_include_directories(corvex_script_runner PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvex_script_runner PUBLIC v8 corvex_platform PRIVATE rapidjson)
corvex_warnings(corvex_script_runner)
target_link_libraries(Corvex PRIVATE corvex_script_runner)

add_subdirectory(${CMAKE_SOURCE_DIR}/inspector ${CMAKE_BINARY_DIR}/inspector)
target_link_libraries(Corvex PRIVATE corvex_inspector)
target_compile_definitions(Corvex PRIVATE CORVEX_HAS_INSPECTOR)
# Corvex exports the agent's public members, and nothing else, so outside programs can drive the server.
target_link_options(Corvex PRIVATE "-Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/inspector/exports.list")
set_property(TARGET Corvex APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/inspector/exports.list)
