find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)

pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
pkg_check_modules(LIBUV REQUIRED IMPORTED_TARGET libuv)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

# V8 10.2 from Debian's libnode: the system package, or the copy that
# scripts/setup.sh unpacks under third_party/libnode.
set(_libnode_roots ${CMAKE_SOURCE_DIR}/third_party/libnode/usr /usr)
find_path(V8_INCLUDE_DIR v8-inspector.h
  PATHS ${_libnode_roots} PATH_SUFFIXES include/nodejs/deps/v8/include
  NO_DEFAULT_PATH REQUIRED)
find_library(V8_LIBRARY NAMES libnode.so.108 node
  PATHS ${_libnode_roots} PATH_SUFFIXES lib/x86_64-linux-gnu lib
  NO_DEFAULT_PATH REQUIRED)
get_filename_component(V8_LIBRARY_DIR ${V8_LIBRARY} DIRECTORY)
get_filename_component(_v8_root ${V8_INCLUDE_DIR}/../../../../.. ABSOLUTE)
add_library(v8 INTERFACE)
target_include_directories(v8 SYSTEM INTERFACE ${V8_INCLUDE_DIR} ${_v8_root}/include/node)
target_link_libraries(v8 INTERFACE ${V8_LIBRARY} Threads::Threads)
target_link_options(v8 INTERFACE "-Wl,-rpath,${V8_LIBRARY_DIR}")
message(STATUS "V8: ${V8_LIBRARY} (${V8_INCLUDE_DIR})")
