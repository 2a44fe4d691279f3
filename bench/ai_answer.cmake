# The assistant's panel showing a long answer on Qt's offscreen platform: how long the window's thread is held at a
# time, how long the answer takes to show, and the memory it takes; also with the answer served from 127.0.0.1 where
# the tests' stand-in service is built.
if(TARGET trenvio_ai)
  add_executable(ai_answer_bench ${CMAKE_CURRENT_LIST_DIR}/ai_answer_bench.cpp)
  target_link_libraries(ai_answer_bench PRIVATE trenvio_ai trenvio_ide_platform corvex_test_support)
  if(TARGET ai_test_chat_server)
    target_link_libraries(ai_answer_bench PRIVATE ai_test_chat_server)
    target_compile_definitions(ai_answer_bench PRIVATE AI_BENCH_SERVER)
  endif()
  corvex_warnings(ai_answer_bench)
endif()
