# Message attachments: the attaching logic alone, then attaching through the main window.
add_memorybook_test(NAME tst_attachments SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_attachments.cpp)
add_memorybook_test(NAME tst_attaching SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_attaching.cpp UI)
