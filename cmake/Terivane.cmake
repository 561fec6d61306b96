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

# terivane_test(<name> [DEPS <libs>...] [WHOLE_SUITES <suites>...]), called from
# tests/<folder>/CMakeLists.txt: one GoogleTest executable of every .cpp in that
# folder, registered with CTest, each test case a CTest test of its own (its own
# process). A suite named in WHOLE_SUITES is one CTest test <suite>.all instead,
# so the fixture its SetUpTestSuite makes (national data, a peer's output) is
# made once for the suite rather than once for each case.
function(terivane_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;WHOLE_SUITES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE tv_testmain ${ARG_DEPS})
  set(whole)
  foreach(suite IN LISTS ARG_WHOLE_SUITES)
    list(APPEND whole "${suite}.*")
    add_test(NAME ${suite}.all COMMAND test_${name} "--gtest_filter=${suite}.*")
    set_tests_properties(${suite}.all PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
  set(filter)
  if(whole)
    list(JOIN whole ":" joined)
    set(filter TEST_FILTER "-${joined}")
  endif()
  gtest_discover_tests(test_${name} ${filter}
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
