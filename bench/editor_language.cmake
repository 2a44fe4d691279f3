# The editor's language features on large inputs: typing with the highlighter on, the workspace check of a
# 100-script project (time to rows, longest GUI-thread stall) and find across that project.
if(TARGET trenvio_editor AND TARGET trenvio_search)
  add_executable(editor_language_bench ${CMAKE_CURRENT_LIST_DIR}/editor_language_bench.cpp)
  target_link_libraries(editor_language_bench PRIVATE trenvio_editor trenvio_search corvex_test_support)
  corvex_warnings(editor_language_bench)
endif()
