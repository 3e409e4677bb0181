# The Windows build's tests (`make test-windows`), run under wine through
# CMAKE_CROSSCOMPILING_EMULATOR. GoogleTest is built from Debian's source
# package with the same cross compiler. The tests are listed as ctest
# starts (PRE_TEST), not as they are built: so the listing runs in the
# tests' own wine prefix, never in the user's home.
#
# Linux only, and why: galois_field_test compares with ISA-L, which has no
# Windows package; fault_tests wraps system calls with the linker's --wrap;
# file_status_test and glue_safety_test are about POSIX's own file kinds,
# links, modes and locks throughout; stream_test reads quorvel-cli through
# a pipe as POSIX shells give it (SIGPIPE, a pipe closed early);
# large_file_test writes 4 GiB, which takes wine most of an hour;
# fuzz_inputs_test's checks keep their files in memfds; shell_words_test
# runs the quoted words through sh and bash (its table of cmd.exe's quoting
# needs no Windows, and runs on Linux). Within
# the files built here, the cases that need fork, signals, rlimits,
# permission bits, symbolic links, FIFOs or /dev, or POSIX's own names
# (bytes that are not UTF-8, a backslash in a name, PATH_MAX) are left out
# with #if !defined(_WIN32), each saying why. Child processes are started
# with CreateProcessW (support/program.cpp).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(test_support STATIC support/temp_dir.cpp support/file_bytes.cpp support/template_files.cpp
                                support/program.cpp support/split_world.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(test_support PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(test_support PUBLIC pieces_internal)

add_executable(core_tests
  core/names_test.cpp
  core/formats_test.cpp
  core/work_sharing_test.cpp
  core/recovery_code_test.cpp
  core/recovery_test.cpp
  core/split_test.cpp
  core/glue_test.cpp
  core/checksum_test.cpp
  core/mishap_test.cpp
  core/resplit_test.cpp
  core/commit_journal_test.cpp
  core/hostile_input_test.cpp
  core/errors_test.cpp
)
target_link_libraries(core_tests PRIVATE pieces_internal test_support GTest::gmock GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 600)

# quorvel-cli.exe run as a separate program, as a user runs it.
add_executable(cli_tests cli/cli_test.cpp)
target_link_libraries(cli_tests PRIVATE pieces_internal test_support GTest::gmock GTest::gtest_main)
target_compile_definitions(cli_tests PRIVATE QUORVEL_CLI="$<TARGET_FILE:quorvel-cli>" QUORVEL_VERSION="${PROJECT_VERSION}")
add_dependencies(cli_tests quorvel-cli)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 600)

# The same file split by both builds gives the same set, and each reads the
# other's; needs the Linux quorvel-cli (QUORVEL_LINUX_CLI).
set(QUORVEL_LINUX_CLI "" CACHE FILEPATH "The Linux build's quorvel-cli, for the cross-check")
if(QUORVEL_LINUX_CLI)
  add_test(NAME cross.same_sets_from_both_builds
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cross/same_sets.sh ${QUORVEL_LINUX_CLI} $<TARGET_FILE:quorvel-cli>)
  set_tests_properties(cross.same_sets_from_both_builds PROPERTIES TIMEOUT 600)
endif()

# The zip of make package-windows: what it holds, and that its program
# imports only Windows' own DLLs.
add_test(NAME package.windows_zip
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/windows_zip.sh ${CMAKE_COMMAND} ${CMAKE_OBJDUMP}
                 ${CMAKE_BINARY_DIR}/quorvel-cli-${PROJECT_VERSION}-windows-x86_64.zip $<TARGET_FILE:quorvel-cli>)

# quorvel.exe's windows, made in the test's own process (with the program's
# resources and manifest) and driven through messages.
if(TARGET desktop_win32)
  add_executable(win32_window_tests desktop/win32/windows_test.cpp desktop/win32/runs_test.cpp desktop/win32/paths_test.cpp
                                    $<TARGET_OBJECTS:desktop_win32_resources>)
  target_compile_definitions(win32_window_tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(win32_window_tests PRIVATE desktop_win32 test_support GTest::gtest_main)
  # One at a time: each takes the keyboard focus of the one display.
  gtest_discover_tests(win32_window_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300
                       RUN_SERIAL TRUE)
endif()

# quorvel.exe driven as a person would, with xdotool on the run's display,
# and the installer installed, used and removed; one at a time, as both
# take the keyboard. Screenshots of each window land in screenshots/.
if(TARGET quorvel)
  add_test(NAME win32.real_input
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/real_input.sh $<TARGET_FILE:quorvel>
                   ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(win32.real_input PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
  if(QUORVEL_LINUX_CLI)
    add_test(NAME package.windows_msi
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.sh
                     ${CMAKE_BINARY_DIR}/quorvel-${PROJECT_VERSION}-windows-x86_64.msi $<TARGET_FILE:quorvel>
                     $<TARGET_FILE:quorvel-cli> ${QUORVEL_LINUX_CLI} ${CMAKE_BINARY_DIR}/screenshots
                     ${CMAKE_OBJDUMP})
    set_tests_properties(package.windows_msi PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
  endif()
endif()
