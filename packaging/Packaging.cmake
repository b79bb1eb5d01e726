# Desktop integration (AppStream metadata, manual pages) and the Debian package.
# Included from the top-level CMakeLists.txt after the program's folders; the desktop
# entry and the icons are installed by app/ and ui/.
#
#   cpack -G DEB --config build/CPackConfig.cmake   ->  quelvar_<version>-1_<arch>.deb

set(QUELVAR_APPSTREAM_ID org.quelvar.Quelvar)

# AppStream metadata, with the version of the project.
set(QUELVAR_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/packaging/${QUELVAR_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/${QUELVAR_APPSTREAM_ID}.metainfo.xml ${QUELVAR_METAINFO} @ONLY)
install(FILES ${QUELVAR_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../tools/sample/exemplo.csv
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quelvar/examples)

# Manual pages, written in Portuguese in scdoc and turned into roff. The same page
# goes to the pt_BR folder and to the default one, so `man quelvar` finds it
# whatever the reader's language.
find_program(QUELVAR_SCDOC scdoc)
find_program(QUELVAR_GZIP gzip)
if(QUELVAR_SCDOC AND QUELVAR_GZIP)
  set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/man)
  set(man_files)
  foreach(page quelvar quelvar-db)
    set(source ${CMAKE_CURRENT_LIST_DIR}/${page}.1.scd)
    set(roff ${man_dir}/${page}.1.gz)
    add_custom_command(OUTPUT ${roff}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND sh -c "\"$0\" < \"$1\" | \"$2\" -9n > \"$3\"" ${QUELVAR_SCDOC} ${source} ${QUELVAR_GZIP} ${roff}
      DEPENDS ${source}
      COMMENT "Writing the manual page ${page}(1)"
      VERBATIM)
    list(APPEND man_files ${roff})
  endforeach()
  add_custom_target(quelvar_manpages ALL DEPENDS ${man_files})
  install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/pt_BR/man1)
else()
  message(STATUS "scdoc or gzip not found: the manual pages are not built (Debian package scdoc)")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelvar")
set(QUELVAR_MAINTAINER "Quelvar <quelvar@example.org>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT "${QUELVAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUELVAR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "regional curve of specific discharge from gauging stations")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quelvar helps engineers who size small hydroelectric plants. It keeps named
sets of gauging-station records (station, river, drainage area, extreme flow)
in one SQLite database file and shows a set in an editable grid. For a set it
makes a workbook whose chart plots specific discharge against drainage area
with a fitted power trendline. The companion tool quelvar-db creates station
databases and fills them from CSV files.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link, found by dpkg-shlibdeps, and what they load at
# run time that no library names: the SQLite driver of Qt's SQL module, the X11
# platform plugin, Qt's Portuguese translations and the fonts the windows are laid
# out in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2 | fonts-liberation, fonts-league-spartan")
# "Abrir no programa de planilhas" hands the workbook to the desktop's spreadsheet program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc | gnumeric, xdg-utils")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tests/packaging ${CMAKE_CURRENT_BINARY_DIR}/tests/packaging)
endif()
