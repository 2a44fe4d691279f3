# The code editor on a large script and the project tree of a large project, on Qt's offscreen platform.
if(TARGET trenvio_editor AND TARGET trenvio_projects)
  add_executable(editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp)
  target_link_libraries(editor_bench PRIVATE trenvio_editor trenvio_projects corvex_test_support)
  corvex_warnings(editor_bench)
endif()
