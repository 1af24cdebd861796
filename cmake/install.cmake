# Installing wadro and kadrix with their manual pages, and the Debian package.
#
#   cmake --install <build> --prefix <prefix>
#       <prefix>/bin/wadro, <prefix>/bin/kadrix,
#       <prefix>/share/man/man1/wadro.1.gz and kadrix.1.gz,
#       <prefix>/share/man/ja/man1/wadro.1.gz and kadrix.1.gz (in Japanese),
#       <prefix>/share/doc/wadro/README.md, copyright, changelog.Debian.gz
#   cpack --config <build>/CPackConfig.cmake
#       wadro_<version>-<release>_<arch>.deb with the same files under /usr

include(GNUInstallDirs)

install(TARGETS wadro kadrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog are installed compressed, as Debian packages
# carry them: gzip -n leaves out the name and time stamp, so that the same
# file always gives the same bytes. Without gzip the pages are installed as
# they are (and the changelog is left out).
find_program(WADRO_GZIP gzip)
set(compressed_files)

# Installs SOURCE in DESTINATION, compressed to NAME.gz where gzip is there;
# the compressed file is added to the list compressed_files.
function(wadro_install_compressed source destination name)
  if(NOT WADRO_GZIP)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
    return()
  endif()
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  get_filename_component(directory ${relative} DIRECTORY)
  set(copy ${PROJECT_BINARY_DIR}/${directory}/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${WADRO_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${relative}"
    VERBATIM)
  install(FILES ${copy}.gz DESTINATION ${destination})
  set(compressed_files ${compressed_files} ${copy}.gz PARENT_SCOPE)
endfunction()

# The pages in English, man/, and in Japanese, man/ja/, with the same content.
foreach(page wadro.1 kadrix.1)
  wadro_install_compressed(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_INSTALL_MANDIR}/man1 ${page})
  wadro_install_compressed(${PROJECT_SOURCE_DIR}/man/ja/${page} ${CMAKE_INSTALL_MANDIR}/ja/man1 ${page})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licence in the form Debian reads it (machine-readable copyright), made
# from LICENSE: the notice's holder, then its text indented by one space,
# empty lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) YEAR HOLDER\" followed by the licence text")
endif()
set(licence_holder ${CMAKE_MATCH_1})
string(REPLACE "\n" "\n " licence_text " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" licence_text "${licence_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: wadro

Files: *
Copyright: ${licence_holder}
License: Expat

License: Expat
${licence_text}
" @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's changelog; its newest entry must name the version packaged.
set(WADRO_PACKAGE_RELEASE 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^wadro \\(${PROJECT_VERSION}-${WADRO_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is \"${changelog_top}\"; "
                      "it must be the one of wadro ${PROJECT_VERSION}-${WADRO_PACKAGE_RELEASE}")
endif()
if(WADRO_GZIP)
  wadro_install_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR}
                           changelog.Debian)
endif()

# What lintian is told to accept in the package, and why (a comment there).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME wadro)

# The compressed pages and changelog, made by the default build.
add_custom_target(manpages ALL DEPENDS ${compressed_files})

# The Debian package.
set(WADRO_PACKAGE_MAINTAINER "wadro maintainers <maintainers@wadro.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wadro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${WADRO_PACKAGE_RELEASE})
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
