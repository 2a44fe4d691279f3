# Debug-run start-up and paused Runtime.evaluate round trips: Corvex against node --inspect-brk.
add_executable(inspector_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_bench.cpp)
target_link_libraries(inspector_bench PRIVATE corvex_test_support)
target_compile_definitions(inspector_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  INSPECTOR_CLIENT_JS="${CMAKE_CURRENT_LIST_DIR}/inspector_client.js"
  FAKE_BROWSER_JS="${CMAKE_SOURCE_DIR}/tests/inspector/fake_browser.js"
  CORVEX_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers/node_modules")
add_dependencies(inspector_bench Corvex)
corvex_warnings(inspector_bench)
