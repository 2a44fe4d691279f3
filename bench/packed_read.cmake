# Packed script reading: digest check, unscrambling and LZO1X decompression of a
# 10 MB script. The test writer builds the input.
if(TARGET benchmark::benchmark)
  add_executable(packed_read_bench
    ${CMAKE_CURRENT_LIST_DIR}/packed_read_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/formats/packed_writer.cpp)
  target_include_directories(packed_read_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(packed_read_bench PRIVATE corvex_formats benchmark::benchmark PkgConfig::LZO2 OpenSSL::Crypto)
  corvex_warnings(packed_read_bench)
  set_target_properties(packed_read_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
