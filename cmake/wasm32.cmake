# wadro.wasm and kadrix.wasm over the WebAssembly host: the primitives of
# the DOS layer (lib/dos/layer/host.h) as imports that the JavaScript host
# web/dos.mjs implements, and the start-up and memory functions (lib/dos/
# wasm/). With the lanes of SIMD128, also the pair without them (built in
# scalar/ with WADRO_WASM_LANES=OFF, into web/scalar/), and the page:
# web/index.html with its scripts and both programs with lanes put inside,
# so that it works from a file:// address as well as from any server. Taken
# by CMakeLists.txt when the toolchain is cmake/toolchains/wasm32.cmake.

option(WADRO_WASM_LANES "The programs with the lanes of SIMD128 (read by the toolchain file)" ON)
set(WADRO_WASM_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the programs (and the page) are put")
set(WADRO_LINUX_DIR "" CACHE PATH "A Linux build directory, whose programs the tests compare with")
set(wasm_host_dir ${PROJECT_SOURCE_DIR}/lib/dos/wasm)

# The layer works per name and per call, never per byte: compiled for size,
# it leaves each program about 18 KB smaller, and no run measurably slower.
target_compile_options(dos_layer PRIVATE -Os)
target_compile_options(dos_layer_services PRIVATE -Os)

# The memory functions must stay loops, or clang turns them into calls of
# themselves.
set_source_files_properties(${wasm_host_dir}/runtime.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)
add_library(dos_wasm OBJECT
  ${wasm_host_dir}/primitives.cpp
  ${wasm_host_dir}/runtime.cpp
  ${wasm_host_dir}/start.cpp)
target_compile_options(dos_wasm PRIVATE ${CORE_FLAGS})
set(wasm_host dos_layer dos_layer_services dos_wasm)

# The stack comes first in memory, so that an overflow traps instead of
# running into the data; no import but the host's primitives may be left
# open.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> --no-entry --gc-sections --stack-first -z stack-size=65536 --strip-all <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> -o <TARGET>")

add_executable(wadro converter/entry.cpp)
add_executable(kadrix linecount/entry.cpp)
target_link_libraries(wadro PRIVATE converter ${wasm_host})
target_link_libraries(kadrix PRIVATE linecount ${wasm_host})
set_target_properties(wadro kadrix PROPERTIES SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${WADRO_WASM_DIR})

if(WADRO_WASM_LANES)
  # The pair without vectors, built as a host without them builds the core,
  # to test the lanes against and for an engine that lacks them: the same
  # sources in a build directory of its own, with the same flags.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  include(ExternalProject)
  ExternalProject_Add(wasm_scalar
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/scalar
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DCMAKE_CXX_FLAGS_${build_type}=${CMAKE_CXX_FLAGS_${build_type}}
               -DWADRO_WASM_LANES=OFF -DWADRO_TESTS=OFF -DWADRO_WASM_DIR=${WADRO_WASM_DIR}/scalar
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(wasm_scalar_dir ${WADRO_WASM_DIR}/scalar)

  # The page: one file holding its scripts and both programs.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(web_dir ${PROJECT_SOURCE_DIR}/web)
  set(page ${WADRO_WASM_DIR}/index.html)
  # The modules the page's modules import, which assemble.py takes in.
  set(web_page_modules ${web_dir}/codepage.mjs ${web_dir}/dos.mjs ${web_dir}/page.mjs ${web_dir}/session.mjs ${web_dir}/worker.mjs
      ${web_dir}/blobs.mjs ${web_dir}/batch.mjs ${web_dir}/zip.mjs ${web_dir}/texts.mjs ${web_dir}/form.mjs
      ${web_dir}/utf8.mjs)
  add_custom_command(OUTPUT ${page}
    COMMAND Python3::Interpreter ${web_dir}/assemble.py --page ${web_dir}/index.html
            --module ${web_dir}/dos.mjs --module ${web_dir}/page.mjs
            --program $<TARGET_FILE:wadro> --program $<TARGET_FILE:kadrix> -o ${page}
    DEPENDS ${web_dir}/assemble.py ${web_dir}/index.html ${web_page_modules} ${web_dir}/package-lock.json
            wadro kadrix
    COMMENT "Putting the page together"
    VERBATIM)
  add_custom_target(web_page ALL DEPENDS ${page})
endif()

# The process cases under Node on both pairs, the host's own tests, the
# lanes against the pair without them and the Linux build, and the README's
# example and figures of the page.
find_program(WADRO_NODE NAMES node nodejs)
if(WADRO_TESTS AND WADRO_WASM_LANES)
  if(NOT WADRO_NODE)
    message(FATAL_ERROR "The tests of the WebAssembly build need Node (Debian: apt-get install nodejs), "
                        "or configure with -DWADRO_TESTS=OFF")
  endif()
  enable_testing()
  foreach(flavor lanes scalar)
    set(flavor_dir ${WADRO_WASM_DIR})
    if(flavor STREQUAL scalar)
      set(flavor_dir ${wasm_scalar_dir})
    endif()
    add_test(NAME web_cases_${flavor}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/web/run_node_cases.py
              --bin ${flavor_dir} --node ${WADRO_NODE} ${PROJECT_SOURCE_DIR}/tests/cases)
  endforeach()
  set(doc_tools ${PROJECT_SOURCE_DIR}/tests/docs)
  add_test(NAME web_docs_examples
    COMMAND Python3::Interpreter ${doc_tools}/run_examples.py --web
            --bin ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR} README.md)
  add_test(NAME web_docs_figures
    COMMAND Python3::Interpreter ${doc_tools}/check_figures.py --web
            --bin ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR})
  set(web_tests web_host)
  add_test(NAME web_host COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/host_test.mjs)
  # The page's session (Blob files, batches, the zip) on its worker's side.
  add_test(NAME web_session COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/session_test.mjs)
  list(APPEND web_tests web_session)
  if(WADRO_LINUX_DIR)
    add_test(NAME web_lanes COMMAND ${WADRO_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/lanes_test.mjs)
    list(APPEND web_tests web_lanes)
  else()
    message(WARNING "No WADRO_LINUX_DIR: the test of the lanes, and that of the host's DOS names, which compare "
                    "with the Linux programs, are left out")
  endif()
  set_tests_properties(${web_tests} PROPERTIES ENVIRONMENT
    "WADRO_WASM_DIR=${WADRO_WASM_DIR};WADRO_WASM_SCALAR_DIR=${wasm_scalar_dir};WADRO_LINUX_DIR=${WADRO_LINUX_DIR}")
endif()
