# Status-bar ticker, picture reveal and system initialisation are logic; the about window is a widget.
target_sources(memorybook_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Ticker.h ${CMAKE_CURRENT_LIST_DIR}/Ticker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reveal.h ${CMAKE_CURRENT_LIST_DIR}/Reveal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemWipe.h ${CMAKE_CURRENT_LIST_DIR}/SystemWipe.cpp)
target_sources(memorybook_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmIntro.h ${CMAKE_CURRENT_LIST_DIR}/frmIntro.cpp)
