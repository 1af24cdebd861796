# Installing wadro and kadrix with their manual pages, and the Debian package.
#
#   cmake --install <build> --prefix <prefix>
#       <prefix>/bin/wadro, <prefix>/bin/kadrix,
#       <prefix>/share/man/man1/wadro.1.gz and kadrix.1.gz,
#       <prefix>/share/doc/wadro/README.md
#   cpack --config <build>/CPackConfig.cmake
#       wadro_<version>_<arch>.deb with the same files under /usr

include(GNUInstallDirs)

install(TARGETS wadro kadrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian packages carry them: gzip
# -n leaves out the name and time stamp, so that the same page always gives
# the same bytes. Without gzip they are installed as they are.
set(wadro_manual_pages wadro.1 kadrix.1)
find_program(WADRO_GZIP gzip)
if(WADRO_GZIP)
  set(compressed_pages)
  foreach(page ${wadro_manual_pages})
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
    set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}
      COMMAND ${WADRO_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page}
      DEPENDS ${source}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND compressed_pages ${compressed})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${compressed_pages})
  install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  add_custom_target(manpages)
  list(TRANSFORM wadro_manual_pages PREPEND ${PROJECT_SOURCE_DIR}/man/ OUTPUT_VARIABLE plain_pages)
  install(FILES ${plain_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(WADRO_PACKAGE_MAINTAINER "wadro maintainers <maintainers@wadro.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wadro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WADRO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "line filter and line counter for Shift-JIS (code page 932) text")
# The long description, wrapped as dpkg shows it; an empty line becomes " .".
set(CPACK_PACKAGE_DESCRIPTION
"Two command-line tools for Japanese text in Shift-JIS (code page 932),
such as old source code, documents and data files from MS-DOS systems.

wadro is a line filter. It treats CR LF, LF and CR alike as line ends and
writes every line with the line end of your choice; it expands tabs to
spaces and compresses spaces into tabs (optionally leaving quoted ranges
alone), trims trailing blanks, changes the case of ASCII letters, deletes
leading bytes, removes control codes and broken double-byte characters,
and numbers lines. It reads standard input or files named with its own
wildcards, and writes to standard output, to one file, or back over each
input, keeping the old contents in a .bak file.

kadrix counts the lines of every named file and, on request, their sum.

Both programs never split a double-byte character and print their
messages in Japanese, in code page 932.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WADRO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs link the C and C++ run-time libraries; dpkg-shlibdeps names the
# exact packages and versions (CPack needs `file` to find the programs for
# it). Where either is missing, name the packages plainly.
find_program(WADRO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(WADRO_FILE file)
if(WADRO_DPKG_SHLIBDEPS AND WADRO_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
