# Message attachments and playback: the attaching logic, the double-click hook on the views' media fields, the
# player window, and the media player service with its Qt Multimedia implementation.
target_sources(memorybook_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Attachments.h ${CMAKE_CURRENT_LIST_DIR}/Attachments.cpp)
target_sources(memorybook_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AttachmentController.h ${CMAKE_CURRENT_LIST_DIR}/AttachmentController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form6.h ${CMAKE_CURRENT_LIST_DIR}/Form6.cpp
  ${PROJECT_SOURCE_DIR}/app/MediaPlayer.h
  ${PROJECT_SOURCE_DIR}/app/QtMediaPlayer.h ${PROJECT_SOURCE_DIR}/app/QtMediaPlayer.cpp)
