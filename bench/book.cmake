# The printed book: export time, peak memory and PDF size.
add_executable(bench_book ${CMAKE_CURRENT_LIST_DIR}/bench_book.cpp)
target_link_libraries(bench_book PRIVATE memorybook_core benchmark::benchmark project_warnings)
