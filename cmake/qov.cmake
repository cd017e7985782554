# qov_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [EXTRA_SOURCES <files>...])
# A static library made of every .cc file in the calling directory. Headers are included as
# "layer/file.h" relative to src/.
function(qov_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(sources)
    add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The tests' own code is compiled without optimisation: it only drives the program and the
# libraries under test, which keep the build type's flags, and it compiles in half the time.
# GoogleTest and the standard headers every test uses are parsed once for all test programs
# (qov_test_headers, in tests/CMakeLists.txt).
# Precompiled headers are only shared between compilations with the same predefined macros, so
# every test program compiles with the feature macros and -pthread that some libraries ask for.
set(QOV_TEST_COMPILE_OPTIONS -O0 -pthread
    $<TARGET_PROPERTY:PkgConfig::NCURSESW,INTERFACE_COMPILE_OPTIONS>)
set(QOV_TEST_PRECOMPILED <gtest/gtest.h> <gmock/gmock.h> <filesystem> <map> <string> <vector>)

# qov_test(<name> SOURCES <files>... [DEPS <targets>...] [HELPERS <targets>...] [E2E [DRIVER]]
#          [SETTINGS_SECRET <filter>])
# A GoogleTest executable registered with CTest. E2E tests drive the built binary, whose path
# they get from QovBinary() (tests/testing/sandbox.h). A DRIVER program does nothing else: the
# project code it links only helps it drive. A tree configured with QOV_TEST_PROGRAMS_FROM (another
# build tree of these sources) builds no copy of such a program: it runs that tree's, against
# its own qov, which the programs get as QOV_TEST_BINARY. HELPERS are programs the tests start,
# their paths given as macros named after them in upper case. The tests the SETTINGS_SECRET filter
# (GoogleTest's syntax) selects use the one Secret Service item of the transfer.sh password, which
# every test session shares: they run one at a time, so that none removes the item while another
# reads it.
set(QOV_TEST_PROGRAMS_FROM "" CACHE PATH
    "A build tree of these sources whose end-to-end driver programs this tree runs")
function(qov_test name)
  cmake_parse_arguments(ARG "E2E;DRIVER" "SETTINGS_SECRET" "SOURCES;DEPS;HELPERS" ${ARGN})
  set(discoveries 1)
  if(ARG_SETTINGS_SECRET)
    set(discoveries 1 2)
  endif()
  if(ARG_DRIVER AND QOV_TEST_PROGRAMS_FROM)
    qov_test_from_other_tree(${name} "${discoveries}")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QOV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM qov_test_headers)
  target_compile_definitions(${name} PRIVATE QOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_E2E)
    target_compile_definitions(${name} PRIVATE QOV_BUILT_BINARY="$<TARGET_FILE:qov>")
    add_dependencies(${name} qov)
  endif()
  foreach(helper ${ARG_HELPERS})
    string(TOUPPER ${helper} macro)
    target_compile_definitions(${name} PRIVATE ${macro}="$<TARGET_FILE:${helper}>")
    add_dependencies(${name} ${helper})
  endforeach()
  if(ARG_SETTINGS_SECRET)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SETTINGS_SECRET}"
                         PROPERTIES TIMEOUT 300 RESOURCE_LOCK settings_secret)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SETTINGS_SECRET}"
                         PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# Registers the tests the other tree discovered in its copy of program <name> (one list per
# gtest_discover_tests call there), run against this tree's qov. A missing or unbuilt copy fails
# the run, as GoogleTest's own registration does.
function(qov_test_from_other_tree name discoveries)
  file(RELATIVE_PATH dir ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  set(environment "QOV_TEST_BINARY=set:$<TARGET_FILE:qov>"
                  "QOV_TEST_BINARY_SANITIZED=set:$<BOOL:${QOV_SANITIZE}>")
  set(script "")
  foreach(discovery ${discoveries})
    string(APPEND script
           "include([==[${QOV_TEST_PROGRAMS_FROM}/${dir}/${name}[${discovery}]_include.cmake]==])\n"
           "if(${name}_TESTS)\n"
           "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
           "                       ENVIRONMENT_MODIFICATION [==[${environment}]==])\n"
           "endif()\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_from_other_tree.cmake CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${name}_from_other_tree.cmake)
endfunction()
