# The sprite scene in the page (the engine built for the browser, headless Chromium) against the desktop runtime, and
# the engine's download size. Run build/bin/web_bench (see the comment at the top of it).
if(TARGET trenvio_shell)
  add_executable(web_bench ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp)
  target_link_libraries(web_bench PRIVATE trenvio_shell corvex_test_support)
  target_compile_definitions(web_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVEX_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures" BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}"
    CORVEX_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers")
  add_dependencies(web_bench Corvex export_templates)
  corvex_warnings(web_bench)
endif()
