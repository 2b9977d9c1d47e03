# How the code is compiled and linked, tuned for the time a clean build takes on a small
# machine: CI builds everything from a fresh clone on as few as 2 cores.
#
# - Debug information: line tables and function names (-g1), enough for backtraces, profiles
#   and breakpoints on lines; full variable information at -O2 costs a quarter of the compile
#   time and most of the link time. -DVEXA_FULL_DEBUG_INFO=ON restores it, split into .dwo
#   files so that the linker does not copy it.
# - Test programs are compiled with -Og: their own code only drives the libraries, which stay
#   at the build type's optimisation. -O0 compiles them no faster: it emits every inline
#   function that a test uses out of line, and took about a tenth more time.
# - Precompiled headers: four shared ones (the standard library; with the Qt Widgets headers;
#   and each of those with GoogleTest for the test programs), built once and reused by every
#   target of their kind. Their headers are third-party only, so a change in the project
#   rebuilds no precompiled header. -DVEXA_PRECOMPILED_HEADERS=OFF builds without them (to check
#   that every file includes what it uses). GCC instantiates the templates that the header's
#   inline functions use at the end of every file that includes it, so a header costs each file
#   even when nothing in the file uses it: GoogleTest's mock library, which few files use, is
#   left out. A generated moc file that holds nothing is compiled without one.
# - Test programs are unity builds: eight files compiled as one, so that the fixed cost of a
#   compilation is paid once per batch. Files of one test program therefore share their
#   file-local names; a helper that several need lives once in a header.
#   -DVEXA_UNITY_TESTS=OFF compiles them one by one.
# - Libraries and programs are unity builds too, in batches of eight files, for the same reason:
#   each file of a library that links Qt Widgets pays about two seconds for the precompiled
#   header before its own code. The files of a library therefore share their file-local names
#   as well: a helper two files need lives once in a header, and two helpers that differ get
#   names that say how. A file that defines a macro before an include (to configure that
#   header) is compiled on its own. -DVEXA_UNITY_LIBRARIES=OFF compiles them one by one. A
#   library whose objects a program without Qt takes out of an archive (the target property
#   VEXA_WINDOW_UNITS_APART: the template tool) batches its window units apart from the others,
#   so that a unit the program needs brings no window with it.
# - lld links when it is installed.

option(VEXA_FULL_DEBUG_INFO "Full debug information, split into .dwo files" OFF)
option(VEXA_PRECOMPILED_HEADERS "Shared precompiled headers for the standard library, Qt and GoogleTest" ON)

# A precompiled header is only used by a compilation with the same code-generation options, so
# every C++ file is compiled position-independent in the same way (-fPIC; the executables still
# link as PIE), whatever its target's kind.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fPIC>)

if(VEXA_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
else()
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VEXA_HAVE_LLD)
if(VEXA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The compile options of test programs (see vexa_add_tests).
set(VEXA_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-Og>)

# Test programs are compiled as unity builds: their files, a batch at a time, in one compilation.
option(VEXA_UNITY_TESTS "Compile the files of each test program in batches" ON)
set(VEXA_TEST_UNITY_BATCH 8 CACHE STRING "Files of a test program compiled together")
option(VEXA_UNITY_LIBRARIES "Compile the files of each library and program in batches" ON)
set(VEXA_UNITY_BATCH 8 CACHE STRING "Files of a library or program compiled together")
# The window units of the core and the deliverables above it by their names: the window
# folders, the form, frame and dialog units, and the units that make frames (see
# vexa_is_window_unit for the others).
set(VEXA_WINDOW_UNIT_REGEX
    "/core/(windows|browser)/|/(form|frame|dlg|Form)[A-Z][^/]*$|/(unitVSCU|unitVexaModule|dmModule)\\.cpp$")

set(VEXA_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
    <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
set(VEXA_PCH_QT
    <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
    <QPainter> <QPointer> <QProgressBar> <QPushButton> <QString> <QTimer> <QToolButton>
    <QTreeWidget> <QVBoxLayout> <QWidget>)
set(VEXA_PCH_TEST <gtest/gtest.h>)

# vexa_pch_host(<name> <test?> <qt?>): the target that builds one shared precompiled header.
function(vexa_pch_host name test qt)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The shared precompiled header ${name} is built with this file.\n")
  add_library(${name} OBJECT ${source})
  set(headers ${VEXA_PCH_STD})
  if(qt)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    list(APPEND headers ${VEXA_PCH_QT})
  endif()
  if(test)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${VEXA_TEST_COMPILE_OPTIONS})
    list(APPEND headers ${VEXA_PCH_TEST})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# True when <target> links Qt Widgets, directly or through the libraries it links.
function(vexa_links_qt_widgets target out)
  set(seen)
  set(pending ${target})
  set(found FALSE)
  while(pending AND NOT found)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "Qt6::Widgets")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${current} TYPE)
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND libs ${interface})
    endif()
    foreach(lib ${libs})
      # Link items may be generator expressions such as $<LINK_ONLY:x>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(TARGET ${lib})
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every C++ target of <dir> and the folders below it but the hosts of the shared precompiled
# headers.
function(vexa_collect_cxx_targets dir out)
  set(result)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets EXCLUDE REGEX "^vexa_pch_")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      if(sources)
        list(APPEND result ${target})
      endif()
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    vexa_collect_cxx_targets(${child} below)
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vexa_share_precompiled_headers(): called once at the end of the top-level CMakeLists.txt,
# when every target and its links are known. Clang (the fuzz build) checks precompiled headers
# more strictly than the shared ones allow, so it builds without them.
function(vexa_share_precompiled_headers)
  if(NOT VEXA_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  vexa_pch_host(vexa_pch_std FALSE FALSE)
  vexa_pch_host(vexa_pch_qt FALSE TRUE)
  vexa_pch_host(vexa_pch_test_std TRUE FALSE)
  vexa_pch_host(vexa_pch_test_qt TRUE TRUE)
  get_property(tests GLOBAL PROPERTY VEXA_TEST_TARGETS)
  vexa_collect_cxx_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    vexa_links_qt_widgets(${target} qt)
    if(target IN_LIST tests)
      set(kind test_)
    else()
      set(kind)
    endif()
    if(qt)
      string(APPEND kind qt)
    else()
      string(APPEND kind std)
    endif()
    target_precompile_headers(${target} REUSE_FROM vexa_pch_${kind})
    # The shared headers are C++ only: a C or assembler file beside (the version note) goes
    # without.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "\\.cpp$")
    if(sources)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set_source_files_properties(${sources} DIRECTORY ${source_dir} PROPERTIES
                                  SKIP_PRECOMPILE_HEADERS ON)
    endif()
    vexa_skip_pch_for_empty_moc_file(${target})
  endforeach()
endfunction()

# A target whose headers declare no QObject class (a test program whose classes are in its .cpp
# files) gets an empty generated moc file: compiled with the shared header, it would pay the
# header's fixed cost for nothing. A header of a .cpp file is the one moc looks at: the file's
# name with .h in its folder.
function(vexa_skip_pch_for_empty_moc_file target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(headers)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    string(REGEX REPLACE "\\.(cpp|h)$" ".h" header ${path})
    list(APPEND headers ${header})
  endforeach()
  vexa_any_file_matches("Q_OBJECT|Q_GADGET|Q_NAMESPACE" declares ${headers})
  if(declares)
    return()
  endif()
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(autogen_dir ${binary_dir}/${target}_autogen)
  endif()
  set_source_files_properties(${autogen_dir}/mocs_compilation.cpp DIRECTORY ${source_dir}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# True when <source> defines a macro before one of its includes: the definition configures that
# header, which a file compiled before it in the same batch may have included already.
function(vexa_configures_an_include source out)
  file(STRINGS ${source} directives REGEX "^[ \t]*#[ \t]*(define|include)")
  set(defined FALSE)
  foreach(directive ${directives})
    if(directive MATCHES "^[ \t]*#[ \t]*define")
      set(defined TRUE)
    elseif(defined)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# True when the unit of <path> (a .cpp file) is a window unit: its name says so
# (VEXA_WINDOW_UNIT_REGEX), or the file or its header includes a Qt header or declares a QObject
# class (whose moc code the target's generated moc file holds with that of every window).
function(vexa_is_window_unit path out)
  set(${out} TRUE PARENT_SCOPE)
  if(path MATCHES "${VEXA_WINDOW_UNIT_REGEX}")
    return()
  endif()
  string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
  vexa_any_file_matches("^[ \t]*#[ \t]*include[ \t]*<Q|Q_OBJECT" qt ${path} ${header})
  set(${out} ${qt} PARENT_SCOPE)
endfunction()

# True when a line of one of the files that exist among <files> matches <regex>.
function(vexa_any_file_matches regex out)
  foreach(file ${ARGN})
    if(EXISTS ${file})
      file(STRINGS ${file} found REGEX "${regex}" LIMIT_COUNT 1)
      if(found)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# vexa_batch_window_units_apart(<target> <source dir> <sources>): batches of at most
# VEXA_UNITY_BATCH files of one folder, the window units apart from the others. A folder's other
# units may still need its windows (a login thread its form), so the units of one folder are not
# batched with those of another.
function(vexa_batch_window_units_apart target source_dir sources)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH key ${CMAKE_SOURCE_DIR} ${folder})
    vexa_is_window_unit(${path} window)
    if(window)
      string(APPEND key "_windows")
    endif()
    string(MAKE_C_IDENTIFIER "${key}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${VEXA_UNITY_BATCH}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${path} DIRECTORY ${source_dir} PROPERTIES
                                UNITY_GROUP ${key}_${batch})
  endforeach()
endfunction()

# vexa_unity_builds(): called once at the end of the top-level CMakeLists.txt (and of the
# sanitizer build's), when every target is known. Libraries and programs of more than one C++
# file are compiled in batches unless they keep an object a file (the test programs are set up
# by vexa_test_program), some with their window units apart; in every batched target, a file
# that configures an include is compiled on its own.
function(vexa_unity_builds)
  get_property(tests GLOBAL PROPERTY VEXA_TEST_TARGETS)
  vexa_collect_cxx_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    # Only C++ files are batched: a C file beside (the version note) would take the C++
    # precompiled header with its batch.
    set(others ${sources})
    list(FILTER others EXCLUDE REGEX "\\.cpp$")
    if(others)
      set_source_files_properties(${others} DIRECTORY ${source_dir} PROPERTIES
                                  SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT target IN_LIST tests)
      list(LENGTH sources count)
      if(count LESS 2)
        continue()
      endif()
      set_target_properties(${target} PROPERTIES UNITY_BUILD ${VEXA_UNITY_LIBRARIES}
                                                 UNITY_BUILD_BATCH_SIZE ${VEXA_UNITY_BATCH})
      get_target_property(units_apart ${target} VEXA_WINDOW_UNITS_APART)
      if(units_apart)
        vexa_batch_window_units_apart(${target} ${source_dir} "${sources}")
      endif()
    endif()
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      vexa_configures_an_include(${path} configures)
      if(configures)
        set_source_files_properties(${path} DIRECTORY ${source_dir} PROPERTIES
                                    SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
