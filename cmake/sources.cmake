# wadro_compiled_sources(TARGET OUT_VAR): the sources that TARGET compiles, as
# absolute paths, for the builds that compile the host's targets again for
# another system (DOS, Windows). Sources marked HEADER_FILE_ONLY are left out.
function(wadro_compiled_sources target out_var)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(compiled)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(header_only ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    if(NOT header_only)
      list(APPEND compiled ${source})
    endif()
  endforeach()
  set(${out_var} ${compiled} PARENT_SCOPE)
endfunction()

# wadro_compile_with(OBJECTS_VAR COMPILER FLAGS_VAR OBJECT_DIR LABEL SOURCE
# [OPTION...]): compiles one source by a custom command, for the builds whose
# compiler is not the host's (DOS, WebAssembly), so that none of the host's
# flags reach it; appends the object to OBJECTS_VAR. The source's own
# COMPILE_OPTIONS come along, then the OPTIONs. A source generated in the
# build tree (the messages in code page 932) is named by its path there.
function(wadro_compile_with objects_var compiler flags_var object_dir label source)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} NORMALIZE generated)
  if(generated)
    file(RELATIVE_PATH relative ${PROJECT_BINARY_DIR} ${source})
  else()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  endif()
  set(object ${object_dir}/${relative}.o)
  get_filename_component(directory ${object} DIRECTORY)
  get_source_file_property(source_options ${source} COMPILE_OPTIONS)
  if(NOT source_options)
    set(source_options)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${compiler} ${${flags_var}} ${source_options} ${ARGN}
            -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "${label}: compiling ${relative}"
    VERBATIM)
  set(${objects_var} ${${objects_var}} ${object} PARENT_SCOPE)
endfunction()

# wadro_compile_core_with(PREFIX COMPILER FLAGS_VAR OBJECT_DIR LABEL): the
# core compiled once for both programs, from the host's own targets, so that
# a source added to or moved in the core is built there as well. Sets
# PREFIX_support_objects, PREFIX_converter_objects (with wadro's entry) and
# PREFIX_linecount_objects (with kadrix's).
function(wadro_compile_core_with prefix compiler flags_var object_dir label)
  wadro_compiled_sources(support support_sources)
  wadro_compiled_sources(converter converter_sources)
  wadro_compiled_sources(wadro wadro_entry)
  list(APPEND converter_sources ${wadro_entry})
  wadro_compiled_sources(linecount linecount_sources)
  wadro_compiled_sources(kadrix kadrix_entry)
  list(APPEND linecount_sources ${kadrix_entry})
  foreach(part support converter linecount)
    set(objects)
    foreach(source ${${part}_sources})
      wadro_compile_with(objects ${compiler} ${flags_var} ${object_dir} ${label} ${source})
    endforeach()
    set(${prefix}_${part}_objects ${objects} PARENT_SCOPE)
  endforeach()
endfunction()
