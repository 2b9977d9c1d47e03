# Run by CTest before the tests (see vexa_register_tests in VexaBuild.cmake): lists the tests of
# one GoogleTest program and writes the CTest file that registers them, again whenever the
# program is newer than that file.
#
# Most tests take a fraction of the time their process needs to start (libraries, Qt, the font
# database), so a test suite runs in one process, as CTest test "<Suite>.*". The suites in
# VEXA_TEST_SUITES_ALONE (regular expressions) run test by test as "<Suite>.<Test>", first of
# all: each of their tests takes seconds (a real client on a virtual display, LibreOffice, a
# whole installation) or needs a fresh process, so that `ctest -j` spreads them over the CPUs
# instead of ending on one long suite.
#
# CTest starts the costliest tests first. Until it has timed a run of its own (a fresh clone)
# the cost is a guess: a suite costs the number of its tests, a test alone 1000, and the tests
# in VEXA_TEST_SECONDS ("<regular expression>=<seconds>", matched against the CTest name) 1000
# and their seconds, so that the longest ones do not start last and leave one CPU working alone.

# vexa_list_tests(<ctest file> <program> <working dir> <launcher;...> <environment;...>
#                 <suites alone;...> <test seconds;...>)
function(vexa_list_tests ctest_file program workdir launcher environment alone seconds)
  execute_process(
    COMMAND ${launcher} ${program} --gtest_list_tests
    WORKING_DIRECTORY ${workdir}
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(suite_tests 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      vexa_add_suite_test(script "${suite}" ${suite_tests})
      set(suite "${CMAKE_MATCH_1}")
      set(suite_tests 0)
      vexa_suite_runs_alone("${suite}" "${alone}" suite_alone)
    elseif(line MATCHES "^  ([^ ]+)")
      math(EXPR suite_tests "${suite_tests} + 1")
      if(suite_alone)
        vexa_add_test(script "${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}" 1000
          [=[SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]=])
      endif()
    endif()
  endforeach()
  vexa_add_suite_test(script "${suite}" ${suite_tests})
  file(WRITE ${ctest_file} "${script}")
endfunction()

function(vexa_suite_runs_alone suite alone out)
  foreach(pattern IN LISTS alone)
    if(suite MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# A whole suite as one test; its cost, the number of its tests, starts the larger ones first.
# It passes when its tests pass: a skipped test shows in its output.
function(vexa_add_suite_test script_var suite count)
  if(NOT suite STREQUAL "" AND NOT suite_alone)
    vexa_add_test(${script_var} "${suite}.*" "${suite}.*" ${count} "")
    set(${script_var} "${${script_var}}" PARENT_SCOPE)
  endif()
endfunction()

# The environment is a test property rather than a launcher such as `cmake -E env`: one process
# fewer for every test.
function(vexa_add_test script_var name filter cost extra_properties)
  foreach(entry IN LISTS seconds)
    string(REGEX MATCH "^(.*)=([0-9]+)$" entry "${entry}")
    set(guess ${CMAKE_MATCH_2})
    if(name MATCHES "${CMAKE_MATCH_1}")
      math(EXPR cost "1000 + ${guess}")
      break()
    endif()
  endforeach()
  string(APPEND ${script_var}
    "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
    " COST ${cost} ${extra_properties} ENVIRONMENT [==[${environment}]==])\n")
  set(${script_var} "${${script_var}}" PARENT_SCOPE)
endfunction()
