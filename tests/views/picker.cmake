add_memorybook_test(NAME tst_photopicker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_photopicker.cpp UI)
