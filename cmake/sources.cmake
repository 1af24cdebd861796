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
