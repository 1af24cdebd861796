# Real-mode DOS programs, WADRO.COM and KADRIX.COM: g++ in its 16-bit mode
# (-m16, 386 or later) and GNU ld with a linker script of our own. In a build
# directory of its own:
#
#   cmake -S . -B build-dos --toolchain cmake/toolchains/dos16.cmake
#
# The build itself is cmake/dos16.cmake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(WADRO_TARGET dos16)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED DOC "g++ that can emit -m16 code")
set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
find_program(CMAKE_LINKER NAMES ld.bfd ld REQUIRED DOC "GNU ld with the elf_i386 emulation")
find_program(CMAKE_OBJCOPY NAMES objcopy REQUIRED)
find_program(CMAKE_NM NAMES nm REQUIRED)

# Nothing links without our start-up code: the compiler checks only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Every libstdc++ header ends in glibc's gnu/stubs.h, which under -m16 wants
# a gnu/stubs-32.h that a 64-bit-only system lacks: an empty one of ours.
# -fcallgraph-info=su leaves a call graph with frame sizes beside each object
# (NAME.ci), from which tests/dosbox/stack_depth.py finds the deepest stack.
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -fno-use-cxa-atexit -nostdlib \
-ffunction-sections -fdata-sections -fcallgraph-info=su -isystem ${CMAKE_CURRENT_LIST_DIR}/../../lib/dos/dos16/include")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# -Oz is about 7 % smaller than -Os, in every build type (the platform's
# defaults would add -O3).
foreach(config RELEASE DEBUG RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "-Oz" CACHE STRING "Flags of the ${config} build")
endforeach()
