# Qt's headers take most of the time of compiling one of our files: each target parses the ones its files use most
# once, as a precompiled header. Lists are kept to headers the files include themselves, so a file still compiles
# on its own (the fuzz build compiles some of them without these).
set(MEMORYBOOK_PCH_CORE
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QList> <QObject> <QString> <QStringList> <QVariant>
  <algorithm> <functional> <memory> <optional>)
set(MEMORYBOOK_PCH_UI ${MEMORYBOOK_PCH_CORE}
  <QAction> <QComboBox> <QLabel> <QLineEdit> <QMdiArea> <QMdiSubWindow> <QPlainTextEdit> <QPointer> <QPushButton>
  <QWidget>)
set(MEMORYBOOK_PCH_TEST <QProcess> <QSignalSpy> <QTemporaryDir> <QTest>)

# Tests reuse one precompiled header per kind (logic or windows) instead of making one each: a header made for a
# target is only valid for targets compiled with the same flags, which the tests of one kind share.
function(memorybook_test_pch_hosts)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/pch_host.cpp "// compiles the tests' precompiled header\n")
  foreach(kind core ui)
    add_library(tests_pch_${kind} STATIC ${CMAKE_CURRENT_BINARY_DIR}/pch_host.cpp)
    target_include_directories(tests_pch_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/support
                               ${PROJECT_SOURCE_DIR}/tests/fakes)
    target_link_libraries(tests_pch_${kind} PRIVATE memorybook_${kind} Qt6::Test project_warnings)
    target_compile_definitions(tests_pch_${kind} PRIVATE MEMORYBOOK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    target_compile_options(tests_pch_${kind} PRIVATE ${MEMORYBOOK_TEST_CODE_OPTIONS})
  endforeach()
  target_precompile_headers(tests_pch_core PRIVATE ${MEMORYBOOK_PCH_CORE} ${MEMORYBOOK_PCH_TEST})
  target_precompile_headers(tests_pch_ui PRIVATE ${MEMORYBOOK_PCH_UI} ${MEMORYBOOK_PCH_TEST})
endfunction()
