# wadro.exe and kadrix.exe over the Win32 host: the primitives of the DOS
# layer (lib/dos/layer/host.h) over Win32 calls, and its start-up apart, as
# on the other hosts; run_with_tail.exe, which the Wine runner starts the
# programs with (a DOS shell's exact tail), and hold_lock.exe, which holds a
# rewrite's lock for the test of rewrites at the same time. Taken by
# CMakeLists.txt when the toolchain is cmake/toolchains/mingw64.cmake.

# Release programs without their symbols (the toolchain links them static).
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")

add_library(dos_win32 OBJECT
  lib/dos/win32/directories.cpp
  lib/dos/win32/errors.cpp
  lib/dos/win32/files.cpp
  lib/dos/win32/links.cpp
  lib/dos/win32/status.cpp)
target_compile_options(dos_win32 PRIVATE ${CORE_FLAGS})
add_library(dos_win32_main OBJECT lib/dos/win32/main.cpp)
target_compile_options(dos_win32_main PRIVATE ${CORE_FLAGS})
# ntdll: the one query of a file's number that costs Wine no call to its
# mount manager.
set(win32_host dos_layer dos_layer_services dos_win32 dos_win32_main ntdll)

add_executable(wadro converter/entry.cpp)
add_executable(kadrix linecount/entry.cpp)
target_link_libraries(wadro PRIVATE converter ${win32_host})
target_link_libraries(kadrix PRIVATE linecount ${win32_host})
add_executable(run_with_tail tests/wine/run_with_tail.cpp)
add_executable(hold_lock tests/concurrency/hold_lock.cpp)
target_link_libraries(hold_lock PRIVATE ${win32_host})
target_include_directories(hold_lock PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(wadro kadrix run_with_tail hold_lock PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The process cases again under Wine, the Windows host's own, its console,
# and rewrites at the same time, when Wine is there.
find_program(WADRO_WINE wine)
if(WADRO_WINE AND WADRO_TESTS)
  enable_testing()
  add_test(NAME wine_cases
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/wine/run_wine_cases.py
            --bin ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tests/cases ${PROJECT_SOURCE_DIR}/tests/wine)
  add_test(NAME wine_console
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/wine/on_console.py --bin ${CMAKE_BINARY_DIR})
  add_test(NAME wine_in_place_race
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/concurrency/in_place_race.py --bin ${CMAKE_BINARY_DIR}
            --wine --pairs 20 --triples 5 --rounds 3)
  # One Wine server for the three, one after the other.
  set_tests_properties(wine_cases wine_console wine_in_place_race PROPERTIES RUN_SERIAL ON)
endif()
