# Shared build conventions: the staged installation tree, platform libraries, unit-test
# executables and benchmarks. Sources are globbed so that adding a unit needs no CMake edit.

# The staged installation: programs and shared libraries in root/bin, so that the root
# directory the running client computes (the parent of its executable's folder) is root/.
set(VEXA_STAGE_DIR ${CMAKE_BINARY_DIR}/root)
set(VEXA_BIN_DIR ${VEXA_STAGE_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VEXA_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${VEXA_BIN_DIR})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "$ORIGIN")

# Tests run headless, in a Chinese UTF-8 locale, with private runtime and config folders.
set(VEXA_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${VEXA_TEST_RUNTIME_DIR} ${CMAKE_BINARY_DIR}/test-config)
file(CHMOD ${VEXA_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(VEXA_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "QTWEBENGINE_DISABLE_SANDBOX=1"
    "XDG_RUNTIME_DIR=${VEXA_TEST_RUNTIME_DIR}"
    "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
    "LANG=zh_CN.UTF-8"
    "LC_ALL=zh_CN.UTF-8"
    "VEXA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "VEXA_STAGE_DIR=${VEXA_STAGE_DIR}"
    "VEXA_SCREENS_DIR=${CMAKE_BINARY_DIR}/screens")

# vexa_platform_library(<name> [LIBS <libs...>])
# A static library of one platform stand-in from the .cpp files of the current folder, with
# its tests from tests/*.cpp.
function(vexa_platform_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(NOT VEXA_FUZZ)
    vexa_add_tests(${name}_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests ${name})
  endif()
endfunction()

# vexa_test_program(<target> <dir>): what every test program shares: its data folder, the test
# compile options and the shared precompiled header of test programs (VexaCompile.cmake).
function(vexa_test_program target dir)
  target_compile_definitions(${target} PRIVATE VEXA_TEST_DATA_DIR="${dir}/data")
  target_compile_options(${target} PRIVATE ${VEXA_TEST_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VEXA_UNITY_TESTS}
                                             UNITY_BUILD_BATCH_SIZE ${VEXA_TEST_UNITY_BATCH})
  set_property(GLOBAL APPEND PROPERTY VEXA_TEST_TARGETS ${target})
endfunction()

# Test suites that run test by test (regular expressions, see cmake/VexaTestList.cmake): their
# tests take seconds.
set(VEXA_TEST_SUITES_ALONE
    "^Desktop" "^JourneyTest$" "^XlsPatcherPeers$" "^XlsCorpus$" "^BrowserPageTest$")

# Tests and suites that take longest, with their seconds on two cores: see VexaTestList.cmake.
set(VEXA_TEST_SECONDS
    "^JourneyTest\\.AnAccountantsDay$=30" "^JourneyTest\\.=20" "^XlsPeers\\.=20"
    "^TaxEitMain\\.=10" "^XlsCorpus\\.WhatWeSave=10"
    "^XlsPatcherPeers\\.=10")

# vexa_register_tests(<target>): registers the tests of a GoogleTest program with CTest, suite
# by suite, from the program's own list of tests taken when CTest starts (VexaTestList.cmake).
function(vexa_register_tests target)
  set(program ${CMAKE_BINARY_DIR}/tests/${target})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(list_script ${CMAKE_SOURCE_DIR}/cmake/VexaTestList.cmake)
  string(CONCAT content
    "if(NOT EXISTS [==[${program}]==])\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "  return()\n"
    "endif()\n"
    "foreach(input [==[${program}]==] [==[${include_file}]==] [==[${list_script}]==])\n"
    "  if(\"\${input}\" IS_NEWER_THAN [==[${ctest_file}]==])\n"
    "    include([==[${list_script}]==])\n"
    "    vexa_list_tests([==[${ctest_file}]==] [==[${program}]==] [==[${CMAKE_BINARY_DIR}/tests]==]\n"
    "      [==[${CMAKE_COMMAND};-E;env;${VEXA_TEST_ENVIRONMENT}]==]\n"
    "      [==[${VEXA_TEST_ENVIRONMENT}]==] [==[${VEXA_TEST_SUITES_ALONE}]==]\n"
    "      [==[${VEXA_TEST_SECONDS}]==])\n"
    "    break()\n"
    "  endif()\n"
    "endforeach()\n"
    "include([==[${ctest_file}]==])\n")
  file(CONFIGURE OUTPUT ${include_file} CONTENT "${content}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vexa_add_tests(<target> <dir> <libs...>)
# One GoogleTest executable from <dir>/*.cpp, registered with CTest suite by suite.
function(vexa_add_tests target dir)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${target} ${test_sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  vexa_test_program(${target} ${dir})
  vexa_register_tests(${target})
endfunction()

# Rendered windows for review: every GUI test writes the windows it shows here as PNG files.
set(VEXA_SCREENS_DIR ${CMAKE_BINARY_DIR}/screens)
file(MAKE_DIRECTORY ${VEXA_SCREENS_DIR})

# vexa_add_gui_tests(<target> <dir> <libs...>)
# Like vexa_add_tests, for tests of windows: the test main owns the QApplication (offscreen,
# with the CJK font), and the tests may save what they render into build/screens/.
function(vexa_add_gui_tests target dir)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${target} ${test_sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARGN} vexa_guitest GTest::gmock)
  vexa_test_program(${target} ${dir})
  vexa_register_tests(${target})
endfunction()

# vexa_link_required(<target> <PUBLIC|PRIVATE> <libs...>)
# Links libraries of this build that must exist: a missing one stops the configuration
# instead of leaving a deliverable without it.
function(vexa_link_required target scope)
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "${target} needs the library target ${lib}, which this build does not define")
    endif()
  endforeach()
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

# vexa_export_public_api(<target>)
# A shared library exports only the system's own interface (names in namespace vexa and the C
# entry points that packages, plug-ins and the browser module are found by); copies of library
# templates and everything else it contains stay inside it.
function(vexa_export_public_api target)
  set(map ${CMAKE_SOURCE_DIR}/cmake/VexaExports.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# vexa_deliverable_part(<target> <SHARED|STATIC|MODULE>)
# Adds the units of the current folder (recursively, without tests/, fuzz/ and tools/) to the
# deliverable <target>, creating it on first use: a deliverable such as vexa_tax is made of the
# units of several folders (engine/ and workspace/).
function(vexa_deliverable_part target kind)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(tests|fuzz|tools)/")
  if(NOT TARGET ${target})
    add_library(${target} ${kind})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# Fuzzing: -DVEXA_FUZZ=ON (clang only) makes the sanitizer build (fuzz/CMakeLists.txt): the
# parser libraries and their fuzz programs, built with libFuzzer and the address and
# undefined-behaviour sanitizers and all code with the coverage they steer by, in a build folder
# of its own. CTest there replays every saved corpus under the sanitizers:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXA_FUZZ=ON
#   cmake --build build-fuzz && ctest --test-dir build-fuzz
#   build-fuzz/fuzz/fuzz_ini core/tests/data/fuzz/ini
option(VEXA_FUZZ "The sanitizer build: parser libraries and fuzz programs only (clang only)" OFF)
if(VEXA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEXA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# vexa_installation_target(): called once at the end of the top-level CMakeLists.txt. The target
# "installation" builds the staged installation tree alone: every program and library whose
# output goes to root/bin, and the data staged beside them; scripts/run builds only this, the
# tests and benchmarks are left to scripts/test.
function(vexa_installation_target)
  vexa_collect_cxx_targets(${CMAKE_SOURCE_DIR} targets)
  set(parts stage)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(dir STREQUAL VEXA_BIN_DIR)
      list(APPEND parts ${target})
    endif()
  endforeach()
  add_custom_target(installation)
  add_dependencies(installation ${parts})
endfunction()
