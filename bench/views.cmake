# Navigation in a record view: move, bound fields, photo decode and fit.
add_executable(bench_navigation ${CMAKE_CURRENT_LIST_DIR}/bench_navigation.cpp)
target_link_libraries(bench_navigation PRIVATE memorybook_ui benchmark::benchmark project_warnings)
