# wadro.exe and kadrix.exe: the same sources over the Win32 host of the DOS
# services, cross-compiled with mingw-w64.
#
# Included by the top-level build when WADRO_WINDOWS is ON, it adds a
# sub-build with the cross toolchain, whose project is this file again
# (WADRO_WINDOWS_INNER set), given the sources of the host's targets. The
# programs land beside the host's programs.

if(NOT WADRO_WINDOWS_INNER)
  include(ExternalProject)
  include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
  find_program(WADRO_MINGW_CXX NAMES x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-win32)
  if(NOT WADRO_MINGW_CXX)
    message(FATAL_ERROR "WADRO_WINDOWS needs the mingw-w64 cross compiler x86_64-w64-mingw32-g++ "
                        "(Debian: apt-get install g++-mingw-w64-x86-64)")
  endif()

  set(windows_project ${CMAKE_BINARY_DIR}/windows-project)
  set(windows_lists)
  foreach(target support converter linecount wadro kadrix dos_layer dos_layer_services)
    wadro_compiled_sources(${target} sources)
    string(APPEND windows_lists "set(${target}_sources [==[${sources}]==])\n")
  endforeach()
  file(CONFIGURE OUTPUT ${windows_project}/CMakeLists.txt CONTENT
"cmake_minimum_required(VERSION 3.20)
project(wadro_windows LANGUAGES CXX)
set(WADRO_WINDOWS_INNER ON)
${windows_lists}include(\"${CMAKE_CURRENT_LIST_DIR}/windows.cmake\")
")

  # The builds of the support library and of the DOS layer write the code
  # page 932 copies of their messages, which the sub-build compiles.
  ExternalProject_Add(windows_programs
    DEPENDS support dos_layer
    SOURCE_DIR ${windows_project}
    BINARY_DIR ${CMAKE_BINARY_DIR}/windows
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DWADRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWADRO_OUTPUT_DIR=${CMAKE_BINARY_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/wadro.exe ${CMAKE_BINARY_DIR}/kadrix.exe
                     ${CMAKE_BINARY_DIR}/run_with_tail.exe ${CMAKE_BINARY_DIR}/hold_lock.exe)

  # The process cases again under Wine, and the Windows host's own, when
  # Wine is there.
  find_program(WADRO_WINE wine)
  find_package(Python3 COMPONENTS Interpreter)
  if(WADRO_WINE AND Python3_FOUND AND WADRO_TESTS)
    add_test(NAME wine_cases
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/wine/run_wine_cases.py
              --bin ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tests/cases ${PROJECT_SOURCE_DIR}/tests/wine)
    add_test(NAME wine_console
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/wine/on_console.py --bin ${CMAKE_BINARY_DIR})
  endif()
  return()
endif()

# The sub-build itself, with the cross compiler.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
add_compile_options(-Wall -Wextra -fno-exceptions -fno-rtti)
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")

set(src ${WADRO_SOURCE_DIR})
# The Win32 host: the primitives of the DOS layer (lib/dos/layer/host.h),
# and its start-up apart, as on the other hosts.
set(win32_sources
  ${src}/lib/dos/win32/directories.cpp
  ${src}/lib/dos/win32/errors.cpp
  ${src}/lib/dos/win32/files.cpp
  ${src}/lib/dos/win32/links.cpp
  ${src}/lib/dos/win32/status.cpp)
set(win32_main ${src}/lib/dos/win32/main.cpp)

add_library(support STATIC ${support_sources})
target_include_directories(support PUBLIC ${src}/lib)
add_library(converter STATIC ${converter_sources})
target_link_libraries(converter PUBLIC support)
add_library(linecount STATIC ${linecount_sources})
target_link_libraries(linecount PUBLIC support)
# The DOS layer makes the DOS services over the host's primitives.
add_library(dos_win32 OBJECT ${dos_layer_sources} ${dos_layer_services_sources} ${win32_sources} ${win32_main})
# ntdll: the one query of a file's number that costs Wine no call to its
# mount manager.
target_link_libraries(dos_win32 PUBLIC support ntdll)

add_executable(wadro ${wadro_sources})
add_executable(kadrix ${kadrix_sources})
target_link_libraries(wadro PRIVATE converter dos_win32)
target_link_libraries(kadrix PRIVATE linecount dos_win32)

# What the Wine runner starts the programs with: a DOS shell's exact tail.
add_executable(run_with_tail ${src}/tests/wine/run_with_tail.cpp)

# What the test of rewrites at the same time holds a file's lock with.
add_executable(hold_lock ${src}/tests/concurrency/hold_lock.cpp)
target_link_libraries(hold_lock PRIVATE dos_win32)
target_include_directories(hold_lock PRIVATE ${src})

set_target_properties(wadro kadrix run_with_tail hold_lock PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WADRO_OUTPUT_DIR})
