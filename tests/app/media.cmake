# Playback: the commands and the player window over a fake player, then the Qt Multimedia player itself.
add_memorybook_test(NAME tst_playback SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playback.cpp UI)
add_memorybook_test(NAME tst_qtmediaplayer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qtmediaplayer.cpp UI)
