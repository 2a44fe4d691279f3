# Socket.IO throughput and round trip against Node's socket.io-client; HTTP GET rate.
add_executable(net_sio_bench ${CMAKE_CURRENT_LIST_DIR}/net_sio_bench.cpp)
target_link_libraries(net_sio_bench PRIVATE corvex_sio corvex_test_support)
target_compile_definitions(net_sio_bench PRIVATE NET_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}"
  NET_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/runtime/engine/net" CORVEX_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers")
corvex_warnings(net_sio_bench)

add_executable(net_http_bench ${CMAKE_CURRENT_LIST_DIR}/net_http_bench.cpp ${CMAKE_SOURCE_DIR}/tests/runtime/engine/net/http_server.cpp)
target_link_libraries(net_http_bench PRIVATE corvex_engine corvex_test_support PkgConfig::CORVEX_HTTPLIB)
corvex_warnings(net_http_bench)
