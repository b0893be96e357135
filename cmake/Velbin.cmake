# velbin_library(name SOURCES... [DEPS ...])  one static library of a facility or subsystem
function(velbin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velbin_warnings(${name})
endfunction()

# How long one test may run before ctest stops it, about ten times the slowest today: a unit
# test has no reason to take long (2 s at most); a process test boots a device and starts
# daemons and clients (12 s at most). The ThreadSanitizer tree runs everything several times
# slower.
set(VELBIN_UNIT_TEST_TIMEOUT 30)
set(VELBIN_PROCESS_TEST_TIMEOUT 120)
if(VELBIN_TSAN)
  math(EXPR VELBIN_UNIT_TEST_TIMEOUT "${VELBIN_UNIT_TEST_TIMEOUT} * 4")
  math(EXPR VELBIN_PROCESS_TEST_TIMEOUT "${VELBIN_PROCESS_TEST_TIMEOUT} * 3")
endif()

# velbin_test(name SOURCES... [DEPS ...] [PROCESS_TESTS <gtest filter>] [SERIAL_TESTS <filter>])
# One GoogleTest program, registered test by test. The tests PROCESS_TESTS matches ("*" for
# all) start processes: they get the label "process" and the longer timeout; the others are
# unit tests (label "unit"). `ctest -L unit` runs the quick ones alone. The tests
# SERIAL_TESTS matches load the whole machine on purpose (a flood of process events, say):
# they run alone, so that the other tests do not pay for it.
function(velbin_test name)
  cmake_parse_arguments(ARG "" "PROCESS_TESTS;SERIAL_TESTS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  velbin_warnings(${name})
  set_target_properties(${name} PROPERTIES VELBIN_TEST_PROGRAM ON)
  set_property(GLOBAL APPEND PROPERTY VELBIN_TEST_PROGRAMS ${name})
  # Compiled in, so fixtures are found whatever the compiler makes of __FILE__ (ccache's
  # base directory makes it relative).
  target_compile_definitions(${name} PRIVATE VELBIN_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  # One variable only: the discovery passes properties on as a flat list, so a second
  # ENVIRONMENT entry would be taken for a property name.
  set(environment ENVIRONMENT "VELBIN_BUILD_DIR=${CMAKE_BINARY_DIR}")
  set(unit PROPERTIES ${environment} LABELS unit TIMEOUT ${VELBIN_UNIT_TEST_TIMEOUT})
  set(process PROPERTIES ${environment} LABELS process TIMEOUT ${VELBIN_PROCESS_TEST_TIMEOUT})
  set(serial "")
  if(ARG_SERIAL_TESTS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${ARG_SERIAL_TESTS}"
      ${process} RUN_SERIAL TRUE)
    set(serial "${ARG_SERIAL_TESTS}")
  endif()
  if(NOT ARG_PROCESS_TESTS)
    if(serial)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${serial}" ${unit})
    else()
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${unit})
    endif()
  elseif(ARG_PROCESS_TESTS STREQUAL "*")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "*-${serial}" ${process})
  else()
    if(serial)
      set(serial ":${serial}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${ARG_PROCESS_TESTS}${serial}" ${unit})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${ARG_PROCESS_TESTS}" ${process})
  endif()
endfunction()

# velbin_test_clients(<test> <directory>...)
# The test runs the programs the directories define (its signed and unsigned clients, small
# daemons): each is built before the test. Test programs of the same directory are left out.
function(velbin_test_clients test)
  set(programs)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(isTest ${target} VELBIN_TEST_PROGRAM)
      if(type STREQUAL "EXECUTABLE" AND NOT isTest)
        list(APPEND programs ${target})
      endif()
    endforeach()
  endforeach()
  if(NOT programs)
    message(FATAL_ERROR "velbin_test_clients(${test}): no programs in ${ARGN}")
  endif()
  add_dependencies(${test} ${programs})
endfunction()

# velbin_program(name SOURCES... [DEPS ...])  a deliverable or tool executable
function(velbin_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  velbin_warnings(${name})
endfunction()

# velbin_loadable_module(<target>)  a MODULE library programs load at run time: named
# "<target>.so" and without the run bit, so it does not sit among the programs as one.
function(velbin_loadable_module target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND chmod a-x "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()

# velbin_tests_target()  the target `velbin_tests`: every test program and what each starts, so
# a tree that only runs the suite (the ThreadSanitizer tree) builds nothing else. Call it last.
function(velbin_tests_target)
  get_property(tests GLOBAL PROPERTY VELBIN_TEST_PROGRAMS)
  add_custom_target(velbin_tests)
  add_dependencies(velbin_tests ${tests})
endfunction()
