# WADRO.COM and KADRIX.COM over INT 21h (lib/dos/dos16/), linked by
# lib/dos/dos16/com.ld into .COM files whose code and data have a 64 KB
# segment each; RUN.COM, the harness that runs them in DOSBox for the
# process cases, and RTEST.COM, which checks the memory functions there
# (tests/dosbox/). Taken by CMakeLists.txt when the toolchain is
# cmake/toolchains/dos16.cmake.

set(WADRO_DOS_STACK_RESERVE 4096 CACHE STRING "Bytes of stack behind .bss in the DOS programs")

set(dos_host_dir ${PROJECT_SOURCE_DIR}/lib/dos/dos16)
set(dos_harness_dir ${PROJECT_SOURCE_DIR}/tests/dosbox)
set(dos_dir ${CMAKE_BINARY_DIR}/dos)

# The memory functions must stay loops, or gcc turns them into calls of
# themselves.
set_source_files_properties(${dos_host_dir}/runtime.cpp ${dos_harness_dir}/runtime_test.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")
enable_language(ASM)
include_directories(${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR})

add_library(dos16_host OBJECT
  ${dos_host_dir}/services.cpp
  ${dos_host_dir}/identity.cpp
  ${dos_host_dir}/runtime.cpp
  ${dos_host_dir}/start.S)

# An ELF image with a map (for sizes and symbols), then the bare bytes DOS
# loads at CS:0100. The sections of code and data overlap in their offsets
# by design, each in its own segment: hence --no-check-sections; the
# script's ASSERTs guard the segment limits instead.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> -m elf_i386 -T ${dos_host_dir}/com.ld --gc-sections --no-check-sections <LINK_FLAGS> -Map <TARGET_BASE>.map -o <TARGET> <OBJECTS>")

function(dos_program name stack_reserve)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:dos16_host>)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.elf RUNTIME_OUTPUT_DIRECTORY ${dos_dir}
                                           LINK_DEPENDS ${dos_host_dir}/com.ld)
  target_link_options(${name} PRIVATE --defsym=STACK_RESERVE=${stack_reserve})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary ${dos_dir}/${name}.elf ${dos_dir}/${name}.COM
    BYPRODUCTS ${dos_dir}/${name}.COM
    VERBATIM)
endfunction()

dos_program(WADRO ${WADRO_DOS_STACK_RESERVE}
  ${PROJECT_SOURCE_DIR}/converter/entry.cpp $<TARGET_OBJECTS:converter> $<TARGET_OBJECTS:support>)
dos_program(KADRIX ${WADRO_DOS_STACK_RESERVE}
  ${PROJECT_SOURCE_DIR}/linecount/entry.cpp $<TARGET_OBJECTS:linecount> $<TARGET_OBJECTS:support>)
# The harness keeps little memory, to leave the rest to the program it runs.
dos_program(RUN 1024 ${dos_harness_dir}/harness.cpp ${dos_harness_dir}/exec.S)
dos_program(RTEST 4096 ${dos_harness_dir}/runtime_test.cpp)

# How full the segments are, and the deepest stack, checked with every build.
add_custom_target(dos_checks ALL
  COMMAND Python3::Interpreter ${dos_harness_dir}/segments.py --nm ${CMAKE_NM} ${dos_dir} WADRO KADRIX
  COMMAND Python3::Interpreter ${dos_harness_dir}/stack_depth.py --reserve ${WADRO_DOS_STACK_RESERVE}
          ${dos_dir}/WADRO.map ${dos_dir}/KADRIX.map
  DEPENDS WADRO KADRIX
  VERBATIM)

# The process cases in DOSBox, when it is there: the project's tables and
# the DOS host's own (tests/dosbox/cases).
if(WADRO_TESTS)
  find_program(WADRO_DOSBOX NAMES dosbox)
  if(WADRO_DOSBOX)
    enable_testing()
    add_test(NAME dosbox_cases
      COMMAND Python3::Interpreter ${dos_harness_dir}/run_dosbox.py --bin ${dos_dir}
              --dosbox ${WADRO_DOSBOX} ${PROJECT_SOURCE_DIR}/tests/cases ${dos_harness_dir}/cases)
  endif()
endif()
