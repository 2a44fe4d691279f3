# Run of a 500-scene project in the real main window under Xvfb: the longest pass of the window's event loop from
# the click to the game's line, for the first Run (which compiles the scenes) and for later Runs with nothing changed.
if(TARGET trenvio_shell AND TARGET Corvex)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  add_executable(run_window_bench ${CMAKE_CURRENT_LIST_DIR}/run_window_bench.cpp)
  target_link_libraries(run_window_bench PRIVATE trenvio_shell corvex_test_support Qt5::Test)
  add_dependencies(run_window_bench Corvex)
  corvex_warnings(run_window_bench)
endif()
