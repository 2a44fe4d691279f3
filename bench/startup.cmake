# Start-up timing of real Corvex processes under a private X server.
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE corvex_test_support)
target_compile_definitions(startup_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(startup_bench Corvex)
corvex_warnings(startup_bench)
