# The assistant's panel showing a long answer on Qt's offscreen platform: how long the window's thread is held at a
# time, how long the answer takes to show, and the memory it takes.
if(TARGET trenvio_ai)
  add_executable(ai_answer_bench ${CMAKE_CURRENT_LIST_DIR}/ai_answer_bench.cpp)
  target_link_libraries(ai_answer_bench PRIVATE trenvio_ai corvex_test_support)
  corvex_warnings(ai_answer_bench)
endif()
