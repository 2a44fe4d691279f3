# The scene editor on Qt's offscreen platform: opening a scene tab with 200 nodes, and one property edit.
if(TARGET trenvio_shell)
  add_executable(scene_editor_bench ${CMAKE_CURRENT_LIST_DIR}/scene_editor_bench.cpp)
  target_link_libraries(scene_editor_bench PRIVATE trenvio_shell corvex_test_support)
  corvex_warnings(scene_editor_bench)
endif()
