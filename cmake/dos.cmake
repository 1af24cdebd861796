# WADRO.COM and KADRIX.COM: the core built again as real-mode DOS programs
# with g++ -m16, linked by a script of our own into .COM files whose code and
# data have a 64 KB segment each (lib/dos/dos16/com.ld), over INT 21h
# (lib/dos/dos16/). Also RUN.COM, the harness that runs them in DOSBox for
# the process cases, and RTEST.COM, which checks the memory functions there
# (tests/dosbox/).
#
# The DOS objects are built by custom commands, not as targets of the host
# toolchain: none of the host's flags (build type, sanitizers, warnings added
# later) may reach them. Sources come from the host targets themselves, so a
# source added to the core is built for DOS as well.

find_program(WADRO_DOS_CXX NAMES g++ DOC "g++ that can emit -m16 code")
find_program(WADRO_DOS_LD NAMES ld.bfd ld DOC "GNU ld with the elf_i386 emulation")
find_program(WADRO_DOS_OBJCOPY NAMES objcopy DOC "GNU objcopy")
foreach(tool WADRO_DOS_CXX WADRO_DOS_LD WADRO_DOS_OBJCOPY)
  if(NOT ${tool})
    message(FATAL_ERROR "WADRO_DOS needs ${tool} (g++ and binutils)")
  endif()
endforeach()

set(WADRO_DOS_STACK_RESERVE 4096 CACHE STRING "Bytes of stack behind .bss in the DOS programs")

set(dos_dir ${CMAKE_BINARY_DIR}/dos)
set(dos_host_dir ${PROJECT_SOURCE_DIR}/lib/dos/dos16)
set(dos_harness_dir ${PROJECT_SOURCE_DIR}/tests/dosbox)

# Every libstdc++ header ends in glibc's gnu/stubs.h, which under -m16 wants
# a gnu/stubs-32.h that a 64-bit-only system lacks; we use no glibc at all.
file(CONFIGURE OUTPUT ${dos_dir}/include/gnu/stubs-32.h CONTENT "")

set(dos_cxx_flags
  -std=c++20 -m16 -march=i386 -Oz -mregparm=3 -mpreferred-stack-boundary=2
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -fno-stack-protector -fno-use-cxa-atexit -nostdlib
  -ffunction-sections -fdata-sections
  -fcallgraph-info=su
  -Wall -Wextra
  -isystem ${dos_dir}/include
  -I${PROJECT_SOURCE_DIR}/lib -I${PROJECT_SOURCE_DIR})

# -fcallgraph-info=su leaves a call graph with frame sizes beside each object
# (NAME.ci), from which tests/dosbox/stack_depth.py finds the deepest stack.

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# Compiles one source for DOS; appends the object to the list `objects_var`.
function(dos_compile objects_var source)
  set(objects ${${objects_var}})
  wadro_compile_with(objects ${WADRO_DOS_CXX} dos_cxx_flags ${dos_dir}/obj DOS ${source} ${ARGN})
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()

# The core, compiled once for both programs.
wadro_compile_core_with(dos ${WADRO_DOS_CXX} dos_cxx_flags ${dos_dir}/obj DOS)

set(host_objects)
foreach(source services.cpp identity.cpp)
  dos_compile(host_objects ${dos_host_dir}/${source})
endforeach()
# The memory functions must stay loops, or gcc turns them into calls of
# themselves.
dos_compile(host_objects ${dos_host_dir}/runtime.cpp -fno-builtin -fno-tree-loop-distribute-patterns)
dos_compile(host_objects ${dos_host_dir}/start.S)

set(runtime_test_objects)
dos_compile(runtime_test_objects ${dos_harness_dir}/runtime_test.cpp -fno-builtin)

set(harness_objects)
dos_compile(harness_objects ${dos_harness_dir}/harness.cpp)
dos_compile(harness_objects ${dos_harness_dir}/exec.S)

# Links one .COM: an ELF image with a map (for sizes and symbols), then the
# bare bytes DOS loads at CS:0100.
function(dos_link name stack_reserve)
  set(elf ${dos_dir}/${name}.elf)
  set(com ${dos_dir}/${name}.COM)
  add_custom_command(OUTPUT ${com} ${elf}
    COMMAND ${WADRO_DOS_LD} -m elf_i386 -T ${dos_host_dir}/com.ld
            --defsym STACK_RESERVE=${stack_reserve}
            --gc-sections --no-check-sections -Map ${dos_dir}/${name}.map
            -o ${elf} ${ARGN}
    COMMAND ${WADRO_DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${ARGN} ${dos_host_dir}/com.ld
    COMMENT "DOS: linking ${name}.COM"
    VERBATIM)
endfunction()

# The sections of code and data overlap in their offsets by design, each in
# its own segment: hence --no-check-sections; the script's ASSERTs guard the
# segment limits instead.
dos_link(WADRO ${WADRO_DOS_STACK_RESERVE} ${host_objects} ${dos_converter_objects} ${dos_support_objects})
dos_link(KADRIX ${WADRO_DOS_STACK_RESERVE} ${host_objects} ${dos_linecount_objects} ${dos_support_objects})
# The harness keeps little memory, to leave the rest to the program it runs.
dos_link(RUN 1024 ${host_objects} ${harness_objects})
# The memory functions checked where they run.
dos_link(RTEST 4096 ${host_objects} ${runtime_test_objects})

add_custom_target(dos_programs ALL DEPENDS
  ${dos_dir}/WADRO.COM ${dos_dir}/KADRIX.COM ${dos_dir}/RUN.COM ${dos_dir}/RTEST.COM)

# The process cases in DOSBox, when it is there: the project's tables and
# the DOS host's own (tests/dosbox/cases).
if(WADRO_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(WADRO_DOSBOX NAMES dosbox)
  if(WADRO_DOSBOX)
    add_test(NAME dosbox_cases
      COMMAND Python3::Interpreter ${dos_harness_dir}/run_dosbox.py --bin ${dos_dir}
              --dosbox ${WADRO_DOSBOX} ${PROJECT_SOURCE_DIR}/tests/cases ${dos_harness_dir}/cases)
  endif()
endif()
