# The frames in which a game starts music and plays many, new or junk sounds, each against the frame before it, and
# the memory of long effects, in desktop Corvex and in the page (the engine built for the browser, headless
# Chromium). Run build/bin/audio_bench (see the comment at the top of it).
if(TARGET trenvio_shell)
  add_executable(audio_bench ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp)
  target_link_libraries(audio_bench PRIVATE trenvio_shell corvex_test_support)
  target_compile_definitions(audio_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}" CORVEX_PEERS_DIR="${CMAKE_SOURCE_DIR}/tests/peers")
  add_dependencies(audio_bench Corvex export_templates)
  corvex_warnings(audio_bench)
endif()
