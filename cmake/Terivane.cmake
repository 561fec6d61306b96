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
  if(Qt6::Widgets IN_LIST ARG_DEPS)
    terivane_pch(${target} widgets)
  else()
    terivane_pch(${target} gui)
  endif()
  terivane_unity_later(${target})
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
  terivane_pch(test_${name} test)
  terivane_unity_later(test_${name})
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

# terivane_unity(<target>): with TERIVANE_UNITY, the target's .cpp files are
# compiled several at a time, each unit one translation unit that includes its
# sources by their path below the source root, so that the compiler cache also
# hits in another checkout (CMake's own unity files name their sources by
# absolute path). The units cannot shift: over the sorted sources, a source
# starts a new unit when the digest of its path says so (one in
# TERIVANE_UNITY_BATCH), or when the unit already holds TERIVANE_UNITY_CAP. Adding, removing or renaming a source thus
# changes only its own unit and perhaps the next; a unit's file is named by its
# first source and the digest of its list. The sources of TERIVANE_UNITY_ALONE
# (cmake/UnityAlone.cmake) are compiled on their own, and so is a source with
# compile definitions or options of its own, which a unit would not carry.
# scripts/unity-check.py (the test unity.file_local_names) fails when two
# sources of one unit define one file-local name, or a source leaves a
# `using namespace` or a macro to the sources after it.
function(terivane_unity target)
  if(NOT TERIVANE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
  set(chosen)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
    if(rel IN_LIST TERIVANE_UNITY_ALONE)
      continue()
    endif()
    get_source_file_property(defs "${path}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${path}" COMPILE_OPTIONS)
    if(defs OR options)
      continue()
    endif()
    list(APPEND chosen "${rel}")
  endforeach()
  list(SORT chosen)
  set(batch)
  set(units)
  foreach(rel IN LISTS chosen)
    list(LENGTH batch n)
    if(n GREATER 0)
      string(SHA1 digest "${rel}")
      string(SUBSTRING "${digest}" 0 6 head)
      math(EXPR cut "0x${head} % ${TERIVANE_UNITY_BATCH}")
      if(cut EQUAL 0 OR n EQUAL TERIVANE_UNITY_CAP)
        terivane_unity_write("${dir}" "${batch}" unit)
        list(APPEND units "${unit}")
        set(batch)
      endif()
    endif()
    list(APPEND batch "${rel}")
  endforeach()
  if(batch)
    terivane_unity_write("${dir}" "${batch}" unit)
    list(APPEND units "${unit}")
  endif()
  # A unit of an earlier configure that no longer exists goes, so that the
  # folder holds exactly the target's units.
  file(GLOB old "${dir}/unity_*.cpp")
  foreach(file IN LISTS old)
    if(NOT file IN_LIST units)
      file(REMOVE "${file}")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${units})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  # A type of a source's anonymous namespace is one of the unit's "header" types.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Calls terivane_unity at the end of the calling folder's CMakeLists.txt, once
# the properties of its sources are set.
function(terivane_unity_later target)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL terivane_unity [[${target}]])")
endfunction()

# Writes the unit of the sources in <dir>, named by its first source and the
# digest of its list, into <out>; only when its text changes, so that a new
# configure rebuilds nothing.
function(terivane_unity_write dir sources out)
  set(text "// Made by the build: one translation unit of several sources.\n")
  foreach(rel IN LISTS sources)
    string(APPEND text "#include \"${rel}\"\n")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/${rel}" PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  list(GET sources 0 first)
  get_filename_component(stem "${first}" NAME_WE)
  string(SHA1 digest "${sources}")
  string(SUBSTRING "${digest}" 0 8 digest)
  set(file "${dir}/unity_${stem}_${digest}.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
  set(${out} "${file}" PARENT_SCOPE)
endfunction()
