# The about window's picture. The compiled resource is a library of its own because a rule that makes a source
# file serves only targets of its own folder; frmIntro pulls it in with Q_INIT_RESOURCE(about).
qt_add_resources(memorybook_about_rcc ${CMAKE_CURRENT_LIST_DIR}/about.qrc)
add_library(memorybook_about STATIC ${memorybook_about_rcc})
target_link_libraries(memorybook_about PRIVATE Qt6::Core)
target_link_libraries(memorybook_ui PRIVATE memorybook_about)
