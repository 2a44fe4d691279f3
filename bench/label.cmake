# Label text drawing: glyph cost per frame and memory over many frames.
# Run build/bin/label_bench (see the comment at the top of it).
add_executable(label_bench ${CMAKE_CURRENT_LIST_DIR}/label_bench.cpp)
target_link_libraries(label_bench PRIVATE corvex_test_support)
add_dependencies(label_bench Corvex)
corvex_warnings(label_bench)
