# Exports of a project with 10 MB of scripts and 100 MB of resources: each job and the whole `Trenvio /be` process
# against a plain copy of the same files, and the packing throughput of the writer against the reader's.
if(TARGET trenvio_shell)
  add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
  target_link_libraries(export_bench PRIVATE trenvio_shell corvex_formats corvex_test_support quickjs)
  corvex_warnings(export_bench)
  set_target_properties(export_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(export_bench export_templates Trenvio)
  target_compile_definitions(export_bench PRIVATE EXPORT_TEMPLATES_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
