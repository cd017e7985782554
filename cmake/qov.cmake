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
# (qov_test_headers, in tests/CMakeLists.txt), and the test programs link with lld when there.
# Headers are only shared between compilations with the same predefined macros, so every test
# compiles with the feature macros and -pthread that some of the libraries under test ask for.
set(QOV_TEST_COMPILE_OPTIONS -O0 -pthread
    $<TARGET_PROPERTY:PkgConfig::NCURSESW,INTERFACE_COMPILE_OPTIONS>)
set(QOV_TEST_PRECOMPILED <gtest/gtest.h> <gmock/gmock.h> <filesystem> <map> <string> <vector>)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QOV_TEST_LINKER_LLD)

# qov_test(<name> SOURCES <files>... [DEPS <targets>...] [E2E] [SETTINGS_SECRET <filter>])
# A GoogleTest executable registered with CTest. E2E tests drive the built binary, whose path
# they get as QOV_BINARY. The tests the SETTINGS_SECRET filter (GoogleTest's syntax) selects use
# the one Secret Service item of the transfer.sh password, which every test session shares: they
# run one at a time, so that none removes the item while another reads it.
function(qov_test name)
  cmake_parse_arguments(ARG "E2E" "SETTINGS_SECRET" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QOV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM qov_test_headers)
  if(QOV_TEST_LINKER_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
  target_compile_definitions(${name} PRIVATE QOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_E2E)
    target_compile_definitions(${name} PRIVATE QOV_BINARY="$<TARGET_FILE:qov>")
    add_dependencies(${name} qov)
  endif()
  if(ARG_SETTINGS_SECRET)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SETTINGS_SECRET}"
                         PROPERTIES TIMEOUT 300 RESOURCE_LOCK settings_secret)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SETTINGS_SECRET}"
                         PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
