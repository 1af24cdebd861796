# wadro.wasm and kadrix.wasm: clang's wasm32 target and wasm-ld, with no C
# library (no Emscripten, no WASI). In a build directory of its own:
#
#   cmake -S . -B build-web --toolchain cmake/toolchains/wasm32.cmake \
#         -DWADRO_LINUX_DIR=<a Linux build directory, for the tests>
#
# The programs use the 16 lanes of SIMD128 unless WADRO_WASM_LANES is OFF
# when the directory is first configured. The build itself is
# cmake/wasm32.cmake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(WADRO_TARGET wasm32)

find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED DOC "clang++ with the wasm32 target")
set(CMAKE_CXX_COMPILER_TARGET wasm32)
find_program(CMAKE_LINKER NAMES wasm-ld-14 wasm-ld REQUIRED DOC "the WebAssembly linker of lld")
# GNU ar cannot index WebAssembly objects, and wasm-ld wants the index.
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)

# Nothing links without the host's start-up code: the compiler checks only
# compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Freestanding: the few C++ headers the core uses come from the host
# (lib/dos/wasm/include), the memory functions from its runtime.cpp. Bulk
# memory makes memcpy and memset one instruction each.
set(CMAKE_CXX_FLAGS_INIT
  "-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -nostdinc++ -mbulk-memory \
-ffunction-sections -fdata-sections -isystem ${CMAKE_CURRENT_LIST_DIR}/../../lib/dos/wasm/include")
if(NOT DEFINED WADRO_WASM_LANES OR WADRO_WASM_LANES)
  string(APPEND CMAKE_CXX_FLAGS_INIT " -msimd128")
endif()
# -O3 in every build type: under Node it converts as fast as -O2 or a few
# per cent faster, for 10 KB more of wadro.wasm (bench/README.md).
foreach(config RELEASE DEBUG RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "-O3" CACHE STRING "Flags of the ${config} build")
endforeach()
