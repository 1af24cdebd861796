# wadro.wasm and kadrix.wasm: the core and the DOS layer built again for
# WebAssembly with clang's wasm32 target and wasm-ld, with no C library: the
# memory functions of lib/dos/wasm/runtime.cpp, and the layer's primitives as
# imports that the JavaScript host web/dos.mjs implements (lib/dos/wasm/).
# Also the page, web/index.html with its scripts and both programs put
# inside, so that it works from a file:// address as well as from any server.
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

set(wasm_cxx_flags
  --target=wasm32 -std=c++20 -O2
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -nostdinc++
  -mbulk-memory -ffunction-sections -fdata-sections
  -Wall -Wextra
  -isystem ${wasm_host_dir}/include
  -I${PROJECT_SOURCE_DIR}/lib -I${PROJECT_SOURCE_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# Compiles one source for WebAssembly; appends the object to `objects_var`.
function(wasm_compile objects_var source)
  set(objects ${${objects_var}})
  wadro_compile_with(objects ${WADRO_WASM_CXX} wasm_cxx_flags ${wasm_dir}/obj wasm ${source} ${ARGN})
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()

# The core, compiled once for both programs.
wadro_compile_core_with(wasm ${WADRO_WASM_CXX} wasm_cxx_flags ${wasm_dir}/obj wasm)

# The layer, freestanding as it is everywhere (its messages from their code
# page 932 copy, which its target compiles in their place), and the host.
# The layer works per name and per call, never per byte: compiled for size,
# it leaves each program about 18 KB smaller, and no run measurably slower.
set(wasm_host_objects)
wadro_compiled_sources(dos_layer wasm_layer_sources)
wadro_compiled_sources(dos_layer_services wasm_layer_services)
foreach(source ${wasm_layer_sources} ${wasm_layer_services})
  wasm_compile(wasm_host_objects ${source} -Os)
endforeach()
foreach(source primitives.cpp start.cpp)
  wasm_compile(wasm_host_objects ${wasm_host_dir}/${source})
endforeach()
wasm_compile(wasm_host_objects ${wasm_host_dir}/runtime.cpp -fno-builtin)

# Links one program. Its stack comes first in memory, so that an overflow
# traps instead of running into the data; no import but the host's
# primitives may be left open.
function(wasm_link name)
  set(program ${wasm_dir}/${name}.wasm)
  add_custom_command(OUTPUT ${program}
    COMMAND ${WADRO_WASM_LD} --no-entry --gc-sections --stack-first -z stack-size=65536 --strip-all
            -o ${program} ${ARGN}
    DEPENDS ${ARGN}
    COMMENT "wasm: linking ${name}.wasm"
    VERBATIM)
endfunction()

wasm_link(wadro ${wasm_host_objects} ${wasm_converter_objects} ${wasm_support_objects})
wasm_link(kadrix ${wasm_host_objects} ${wasm_linecount_objects} ${wasm_support_objects})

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

add_custom_target(wasm_programs ALL DEPENDS ${wasm_dir}/wadro.wasm ${wasm_dir}/kadrix.wasm ${wasm_dir}/index.html)

# The process cases and the host's own tests under Node, when it is there.
if(WADRO_TESTS)
  find_program(WADRO_NODE NAMES node nodejs)
  if(WADRO_NODE)
    add_test(NAME web_cases
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/web/run_node_cases.py
              --bin ${wasm_dir} --node ${WADRO_NODE} ${PROJECT_SOURCE_DIR}/tests/cases)
    add_test(NAME web_host
      COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/host_test.mjs)
    set_tests_properties(web_host PROPERTIES
      ENVIRONMENT "WADRO_WASM_DIR=${wasm_dir};WADRO_LINUX_DIR=${CMAKE_BINARY_DIR}")
  endif()
endif()
