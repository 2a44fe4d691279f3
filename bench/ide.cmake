# Start-up timing of the real Trenvio, from process start until its main window is shown and the event loop idles,
# against an empty QMainWindow doing the same in the same run.
if(TARGET Trenvio)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
  add_executable(empty_window_reference ${CMAKE_CURRENT_LIST_DIR}/empty_window_reference.cpp)
  target_link_libraries(empty_window_reference PRIVATE Qt5::Widgets)
  corvex_warnings(empty_window_reference)
  add_executable(ide_startup_bench ${CMAKE_CURRENT_LIST_DIR}/ide_startup.cpp)
  target_link_libraries(ide_startup_bench PRIVATE corvex_test_support)
  add_dependencies(ide_startup_bench Trenvio empty_window_reference)
  target_compile_definitions(ide_startup_bench PRIVATE
    EMPTY_WINDOW_REFERENCE="$<TARGET_FILE:empty_window_reference>")
  corvex_warnings(ide_startup_bench)
endif()
