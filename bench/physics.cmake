# Physics step cost and heap allocations for 500 to 2,000 falling boxes (or a given count), and a scene's frame rate in Corvex under Xvfb.
add_executable(physics_bench ${CMAKE_CURRENT_LIST_DIR}/physics_bench.cpp)
target_link_libraries(physics_bench PRIVATE corvex_engine corvex_test_support)
target_compile_definitions(physics_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(physics_bench Corvex)
corvex_warnings(physics_bench)
