# Texts in code page 932 from a source written in UTF-8.
#
# wadro_cp932_source(TARGET SOURCE) compiles, in place of SOURCE, a copy made
# at build time whose non-ASCII characters are octal escapes of their code
# page 932 bytes (cmake/cp932_literals.py). The bytes in the programs are then
# the same with every compiler, whatever its execution character set, and the
# source stays readable. SOURCE stays in the target's list, marked as not
# compiled.

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "The build needs python3, which writes the messages in code page 932 "
                      "(Debian: apt-get install python3)")
endif()

set(WADRO_CP932_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cp932_literals.py)

function(wadro_cp932_source target source)
  get_filename_component(source ${source} ABSOLUTE)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  set(copy ${PROJECT_BINARY_DIR}/cp932/${relative})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${Python3_EXECUTABLE} ${WADRO_CP932_SCRIPT} ${source} ${copy}
    DEPENDS ${source} ${WADRO_CP932_SCRIPT}
    COMMENT "Spelling the texts of ${relative} in code page 932"
    VERBATIM)
  set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${copy})
endfunction()
