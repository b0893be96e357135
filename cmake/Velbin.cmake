# velbin_library(name SOURCES... [DEPS ...])  one static library of a facility or subsystem
function(velbin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velbin_warnings(${name})
endfunction()

# velbin_test(name SOURCES... [DEPS ...])  one GoogleTest program, registered test by test
function(velbin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  velbin_warnings(${name})
  # Compiled in, so fixtures are found whatever the compiler makes of __FILE__ (ccache's
  # base directory makes it relative).
  target_compile_definitions(${name} PRIVATE VELBIN_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELBIN_BUILD_DIR=${CMAKE_BINARY_DIR};VELBIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# velbin_program(name SOURCES... [DEPS ...])  a deliverable or tool executable
function(velbin_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  velbin_warnings(${name})
endfunction()
