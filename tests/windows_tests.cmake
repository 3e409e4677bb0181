# The Windows build's tests (`make test-windows`), run under wine through
# CMAKE_CROSSCOMPILING_EMULATOR. GoogleTest is built from Debian's source
# package with the same cross compiler.
#
# Linux only, and why: galois_field_test compares with ISA-L, which has no
# Windows package; fault_tests wraps system calls with the linker's --wrap;
# the other core tests and the command line tests still make their
# fixtures with POSIX calls (fork, pipes and FIFOs, rlimits, chmod, links)
# and are yet to be ported. Within the files built here, the cases that
# need fork, rlimits or permission bits are left out with
# #if !defined(_WIN32).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(test_support STATIC support/temp_dir.cpp support/file_bytes.cpp support/template_files.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(test_support PUBLIC pieces_internal)

add_executable(core_tests
  core/names_test.cpp
  core/formats_test.cpp
  core/work_sharing_test.cpp
  core/recovery_code_test.cpp
  core/recovery_test.cpp
)
target_link_libraries(core_tests PRIVATE pieces_internal test_support GTest::gmock GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)

# The same file split by both builds gives the same set, and each reads the
# other's; needs the Linux quorvel-cli (QUORVEL_LINUX_CLI).
set(QUORVEL_LINUX_CLI "" CACHE FILEPATH "The Linux build's quorvel-cli, for the cross-check")
if(QUORVEL_LINUX_CLI)
  add_test(NAME cross.same_sets_from_both_builds
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cross/same_sets.sh ${QUORVEL_LINUX_CLI} $<TARGET_FILE:quorvel-cli>)
  set_tests_properties(cross.same_sets_from_both_builds PROPERTIES TIMEOUT 600)
endif()
