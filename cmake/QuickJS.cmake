# QuickJS 2021-03-27 as a static library: the IDE's compile-only syntax checker, never the game's engine.
# scripts/setup.sh fetches the release sources into third_party/quickjs.
if(TARGET quickjs)
  return()
endif()
set(QUICKJS_DIR ${CMAKE_SOURCE_DIR}/third_party/quickjs)
if(NOT EXISTS ${QUICKJS_DIR}/quickjs.c)
  message(FATAL_ERROR "QuickJS sources missing in ${QUICKJS_DIR}: run scripts/setup.sh")
endif()
# quickjs.c is compiled through a file of ours that adds the reading of a compiled script's global declarations.
add_library(quickjs STATIC
  ${CMAKE_SOURCE_DIR}/ide/projects/quickjs_global_declarations.c ${QUICKJS_DIR}/libregexp.c ${QUICKJS_DIR}/libunicode.c
  ${QUICKJS_DIR}/cutils.c ${QUICKJS_DIR}/libbf.c)
target_compile_definitions(quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2021-03-27" CONFIG_BIGNUM)
# Third-party code: its own warnings are not ours to fix.
target_compile_options(quickjs PRIVATE -w)
target_include_directories(quickjs SYSTEM PUBLIC ${QUICKJS_DIR})
target_include_directories(quickjs PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quickjs PUBLIC m Threads::Threads ${CMAKE_DL_LIBS})
