# terivane_library(<target> [DEPS <libs>...])
# A static library of every .cpp/.h in the calling folder (not its subfolders).
function(terivane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# terivane_test(<name> [DEPS <libs>...]), called from tests/<folder>/CMakeLists.txt:
# one GoogleTest executable of every .cpp in that folder, registered with CTest.
function(terivane_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE tv_testmain ${ARG_DEPS})
  gtest_discover_tests(test_${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# terivane_bench(<name> [DEPS <libs>...]), called from bench/<folder>/CMakeLists.txt:
# one Google Benchmark executable of every .cpp in that folder, with the main
# of the bench support (an executable that defines main keeps its own and
# calls RunBenchmarks).
function(terivane_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE tv_benchsupport ${ARG_DEPS})
endfunction()
