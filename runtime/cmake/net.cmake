# Audio (OpenAL, stb_vorbis, mpg123), the HTTP client (cpp-httplib) and the
# Socket.IO client library.
pkg_check_modules(CORVEX_OPENAL REQUIRED IMPORTED_TARGET GLOBAL openal)
pkg_check_modules(CORVEX_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
pkg_check_modules(CORVEX_STB REQUIRED IMPORTED_TARGET GLOBAL stb)
# Debian's compiled cpp-httplib: its pkg-config flags fix the class layout.
pkg_check_modules(CORVEX_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

add_subdirectory(${CMAKE_SOURCE_DIR}/runtime/net ${CMAKE_BINARY_DIR}/runtime/net)

target_link_libraries(corvex_engine PUBLIC corvex_sio PkgConfig::CORVEX_OPENAL PkgConfig::CORVEX_MPG123
  PkgConfig::CORVEX_STB PkgConfig::CORVEX_HTTPLIB PkgConfig::LIBUV OpenSSL::SSL OpenSSL::Crypto)
