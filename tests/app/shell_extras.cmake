add_memorybook_test(NAME tst_ticker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ticker.cpp)
add_memorybook_test(NAME tst_reveal SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_reveal.cpp)
add_memorybook_test(NAME tst_systemwipe SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_systemwipe.cpp)
add_memorybook_test(NAME tst_frmintro SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_frmintro.cpp UI)
