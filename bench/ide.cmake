# Start-up timing of the real Trenvio: from process start until its main window is shown and the event loop idles.
if(TARGET Trenvio)
  add_executable(ide_startup_bench ${CMAKE_CURRENT_LIST_DIR}/ide_startup.cpp)
  target_link_libraries(ide_startup_bench PRIVATE corvex_test_support)
  add_dependencies(ide_startup_bench Trenvio)
  corvex_warnings(ide_startup_bench)
endif()
