# Precompiled headers (TERIVANE_PCH, off by default): the standard, Qt and GoogleTest headers most sources include
# are parsed once for each kind of target below, and every source of a target of that kind starts from the result.
# A kind's host target makes the header; the others reuse it, which GCC allows only with the same code-generation
# flags (all are -fPIC: Qt asks it of programs too) and the same macros that the headers test. A source still names
# every header it uses: clang's syntax checks (scripts/clang-syntax.py) parse without the precompiled header.
set(TERIVANE_PCH_GUI
  <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits> <map> <memory>
  <optional> <set> <span> <stdexcept> <string> <unordered_map> <utility> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QSaveFile>
  <QString> <QStringList>
  <QColor> <QFontMetrics> <QImage> <QPainter>)
set(TERIVANE_PCH_WIDGETS ${TERIVANE_PCH_GUI}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QFormLayout> <QGridLayout> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMenu> <QPushButton> <QRadioButton> <QSpinBox> <QTimer> <QToolButton> <QVBoxLayout>)
set(TERIVANE_PCH_TEST ${TERIVANE_PCH_WIDGETS}
  <QTemporaryDir> <QTest> <gtest/gtest.h>)

# The hosts: object libraries of one empty source, which CMake needs to place the header.
function(terivane_pch_host kind)
  set(host tv_pch_${kind})
  set(source "${CMAKE_BINARY_DIR}/${host}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The host of a precompiled header.\n")
  add_library(${host} OBJECT "${source}")
  set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  if(kind STREQUAL "gui")
    target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Gui)
    target_precompile_headers(${host} PRIVATE ${TERIVANE_PCH_GUI})
  elseif(kind STREQUAL "widgets")
    target_link_libraries(${host} PRIVATE Qt6::Widgets)
    target_precompile_headers(${host} PRIVATE ${TERIVANE_PCH_WIDGETS})
  else()
    target_link_libraries(${host} PRIVATE Qt6::Widgets Qt6::Test GTest::gtest)
    target_precompile_headers(${host} PRIVATE ${TERIVANE_PCH_TEST})
  endif()
endfunction()

if(TERIVANE_PCH)
  terivane_pch_host(gui)
  terivane_pch_host(widgets)
  if(TERIVANE_BUILD_TESTS)
    terivane_pch_host(test)
  endif()
endif()

# terivane_pch(<target> <kind>): the target's sources start from the precompiled header of <kind> (gui, widgets,
# test).
function(terivane_pch target kind)
  if(TERIVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM tv_pch_${kind})
  endif()
endfunction()
