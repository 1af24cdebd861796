# wadro.wasm and kadrix.wasm: the core and the DOS layer built again for
# WebAssembly with clang's wasm32 target and wasm-ld, with no C library: the
# memory functions of lib/dos/wasm/runtime.cpp, and the layer's primitives as
# imports that the JavaScript host web/dos.mjs implements (lib/dos/wasm/).
# Twice: with the vector lanes of SIMD128 (web/), and without (web/scalar/).
# Also the page, web/index.html with its scripts and both programs with
# lanes put inside, so that it works from a file:// address as well as from
# any server.
#
# As for DOS, the objects are built by custom commands: none of the host's
# flags may reach them. Sources come from the host targets themselves, so a
# source added to or moved in the core or the layer is built here as well.

find_program(WADRO_WASM_CXX NAMES clang++-14 clang++ DOC "clang++ with the wasm32 target")
find_program(WADRO_WASM_LD NAMES wasm-ld-14 wasm-ld DOC "the WebAssembly linker of lld")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(tool WADRO_WASM_CXX WADRO_WASM_LD)
  if(NOT ${tool})
    message(FATAL_ERROR "WADRO_WASM needs ${tool} (Debian: apt-get install clang lld)")
  endif()
endforeach()

set(wasm_dir ${CMAKE_BINARY_DIR}/web)
set(wasm_host_dir ${PROJECT_SOURCE_DIR}/lib/dos/wasm)

set(wasm_common_flags
  --target=wasm32 -std=c++20 -O2
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -nostdinc++
  -mbulk-memory -ffunction-sections -fdata-sections
  -Wall -Wextra
  -isystem ${wasm_host_dir}/include
  -I${PROJECT_SOURCE_DIR}/lib -I${PROJECT_SOURCE_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# Links one program into `directory`. Its stack comes first in memory, so
# that an overflow traps instead of running into the data; no import but the
# host's primitives may be left open.
function(wasm_link directory name)
  set(program ${directory}/${name}.wasm)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${program})
  add_custom_command(OUTPUT ${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${WADRO_WASM_LD} --no-entry --gc-sections --stack-first -z stack-size=65536 --strip-all
            -o ${program} ${ARGN}
    DEPENDS ${ARGN}
    COMMENT "wasm: linking ${shown}"
    VERBATIM)
endfunction()

# Both programs built once for `flavor` into `directory`, the core, the
# layer and the host compiled with wasm_common_flags and the flags after it.
# The layer works per name and per call, never per byte: compiled for size,
# it leaves each program about 18 KB smaller, and no run measurably slower.
function(wasm_programs flavor directory)
  set(wasm_cxx_flags ${wasm_common_flags} ${ARGN})
  set(object_dir ${wasm_dir}/obj/${flavor})
  # The core, compiled once for both programs.
  wadro_compile_core_with(core ${WADRO_WASM_CXX} wasm_cxx_flags ${object_dir} wasm-${flavor})
  # The layer, freestanding as it is everywhere (its messages from their
  # code page 932 copy, which its target compiles in their place), and the
  # host.
  set(host_objects)
  wadro_compiled_sources(dos_layer layer_sources)
  wadro_compiled_sources(dos_layer_services layer_services)
  foreach(source ${layer_sources} ${layer_services})
    wadro_compile_with(host_objects ${WADRO_WASM_CXX} wasm_cxx_flags ${object_dir} wasm-${flavor} ${source} -Os)
  endforeach()
  foreach(source primitives.cpp start.cpp)
    wadro_compile_with(host_objects ${WADRO_WASM_CXX} wasm_cxx_flags ${object_dir} wasm-${flavor}
                       ${wasm_host_dir}/${source})
  endforeach()
  wadro_compile_with(host_objects ${WADRO_WASM_CXX} wasm_cxx_flags ${object_dir} wasm-${flavor}
                     ${wasm_host_dir}/runtime.cpp -fno-builtin)
  wasm_link(${directory} wadro ${host_objects} ${core_converter_objects} ${core_support_objects})
  wasm_link(${directory} kadrix ${host_objects} ${core_linecount_objects} ${core_support_objects})
endfunction()

# The programs the page runs, with the 16 lanes of SIMD128 (the current
# engines of the browsers and Node have them), and beside them a pair
# without vectors, built as a host without them builds the core, to test the
# lanes against and for an engine that lacks them.
set(wasm_scalar_dir ${wasm_dir}/scalar)
wasm_programs(simd ${wasm_dir} -msimd128)
wasm_programs(scalar ${wasm_scalar_dir})

# The page: one file holding its scripts and both programs.
set(web_dir ${PROJECT_SOURCE_DIR}/web)
add_custom_command(OUTPUT ${wasm_dir}/index.html
  COMMAND Python3::Interpreter ${web_dir}/assemble.py --page ${web_dir}/index.html
          --module ${web_dir}/dos.mjs --module ${web_dir}/page.mjs
          --program ${wasm_dir}/wadro.wasm --program ${wasm_dir}/kadrix.wasm
          -o ${wasm_dir}/index.html
  DEPENDS ${web_dir}/assemble.py ${web_dir}/index.html ${web_dir}/dos.mjs ${web_dir}/page.mjs
          ${wasm_dir}/wadro.wasm ${wasm_dir}/kadrix.wasm
  COMMENT "wasm: putting the page together"
  VERBATIM)

add_custom_target(wasm_programs ALL DEPENDS ${wasm_dir}/wadro.wasm ${wasm_dir}/kadrix.wasm ${wasm_dir}/index.html
                                            ${wasm_scalar_dir}/wadro.wasm ${wasm_scalar_dir}/kadrix.wasm)

# The process cases and the host's own tests under Node, when it is there.
if(WADRO_TESTS)
  find_program(WADRO_NODE NAMES node nodejs)
  if(WADRO_NODE)
    foreach(flavor simd scalar)
      set(flavor_dir ${wasm_dir})
      if(flavor STREQUAL scalar)
        set(flavor_dir ${wasm_scalar_dir})
      endif()
      add_test(NAME web_cases_${flavor}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/web/run_node_cases.py
                --bin ${flavor_dir} --node ${WADRO_NODE} ${PROJECT_SOURCE_DIR}/tests/cases)
    endforeach()
    add_test(NAME web_host
      COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/host_test.mjs)
    set_tests_properties(web_host PROPERTIES
      ENVIRONMENT "WADRO_WASM_DIR=${wasm_dir};WADRO_LINUX_DIR=${CMAKE_BINARY_DIR}")
    # The lanes against the scalar pair and the Linux build, on made texts.
    add_test(NAME web_lanes
      COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/lanes_test.mjs)
    set_tests_properties(web_lanes PROPERTIES
      ENVIRONMENT "WADRO_WASM_DIR=${wasm_dir};WADRO_WASM_SCALAR_DIR=${wasm_scalar_dir};WADRO_LINUX_DIR=${CMAKE_BINARY_DIR}")
  endif()
endif()
