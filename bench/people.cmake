# The class directory: making search keys through ICU, filtering them per keystroke, loading them from the book.
add_executable(bench_people ${CMAKE_CURRENT_LIST_DIR}/bench_people.cpp)
target_link_libraries(bench_people PRIVATE memorybook_core benchmark::benchmark project_warnings)
