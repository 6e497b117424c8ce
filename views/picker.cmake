# The photo picker and the photo frame it shares with the record views.
target_sources(memorybook_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PhotoFrame.h ${CMAKE_CURRENT_LIST_DIR}/PhotoFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form5.h ${CMAKE_CURRENT_LIST_DIR}/Form5.cpp)
