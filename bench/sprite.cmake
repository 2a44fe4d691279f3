# Sprite drawing against a one-draw-call raw GL reference, and script-to-native
# call speed. Run build/bin/sprite_bench (see the comment at the top of it).
add_executable(raw_quads_reference ${CMAKE_CURRENT_LIST_DIR}/raw_quads_reference.cpp)
target_link_libraries(raw_quads_reference PRIVATE PkgConfig::GLFW3 PkgConfig::EPOXY)
target_compile_definitions(raw_quads_reference PRIVATE GLFW_INCLUDE_NONE)
corvex_warnings(raw_quads_reference)

add_executable(sprite_bench ${CMAKE_CURRENT_LIST_DIR}/sprite_bench.cpp)
target_link_libraries(sprite_bench PRIVATE corvex_test_support)
target_compile_definitions(sprite_bench PRIVATE CORVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                CORVEX_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
add_dependencies(sprite_bench Corvex raw_quads_reference)
corvex_warnings(sprite_bench)
