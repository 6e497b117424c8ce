# add_memorybook_test(NAME <name> SOURCES <files...> [UI])
# One executable per test class, registered with CTest and run headless.
# Sanitized builds run several times slower, and the storage tests walk many rows.
# QtTest's own limit for one test function (five minutes) follows, so that a slow sanitized function on a busy
# machine is bounded by the same limit as its test.
if(MEMORYBOOK_SANITIZE)
  set(MEMORYBOOK_TEST_TIMEOUT 1200)
else()
  set(MEMORYBOOK_TEST_TIMEOUT 300)
endif()
math(EXPR MEMORYBOOK_FUNCTION_TIMEOUT_MS "${MEMORYBOOK_TEST_TIMEOUT} * 1000")

# Options added for the test programs' own sources only (for example -O0 to compile them faster). None by default:
# at -O0 the build was a minute shorter and the storage-fault tests, which do much of their work in test code, ran
# that much longer.
set(MEMORYBOOK_TEST_CODE_OPTIONS "" CACHE STRING "Compiler options added for the test programs' own sources")

# The test programs never read or write the settings of the user who runs them (a gathering folder chosen there
# would be watched by every main window a test makes): each has a configuration folder of its own in the build,
# all of them emptied before a run by the test memorybook_test_settings.
set(MEMORYBOOK_TEST_CONFIG "${CMAKE_BINARY_DIR}/test-config")

function(add_memorybook_test)
  cmake_parse_arguments(T "UI" "NAME" "SOURCES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${MEMORYBOOK_TEST_CODE_OPTIONS})
  # The test's class is moc'ed into its own file; the file of moc output Qt adds besides stays empty and need not
  # load the precompiled header (a second or more per test).
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
                              TARGET_DIRECTORY ${T_NAME} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/fakes)
  if(T_UI)
    target_link_libraries(${T_NAME} PRIVATE memorybook_ui Qt6::Test project_warnings)
    target_precompile_headers(${T_NAME} REUSE_FROM tests_pch_ui)
  else()
    target_link_libraries(${T_NAME} PRIVATE memorybook_core Qt6::Test project_warnings)
    target_precompile_headers(${T_NAME} REUSE_FROM tests_pch_core)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE MEMORYBOOK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT TEST memorybook_test_settings)
    add_test(NAME memorybook_test_settings COMMAND ${CMAKE_COMMAND} -E rm -rf ${MEMORYBOOK_TEST_CONFIG})
    set_tests_properties(memorybook_test_settings PROPERTIES FIXTURES_SETUP test_settings)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX;QTEST_FUNCTION_TIMEOUT=${MEMORYBOOK_FUNCTION_TIMEOUT_MS};XDG_CONFIG_HOME=${MEMORYBOOK_TEST_CONFIG}/${T_NAME}"
    FIXTURES_REQUIRED test_settings
    TIMEOUT ${MEMORYBOOK_TEST_TIMEOUT})
endfunction()
