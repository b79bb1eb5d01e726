# SPDX-License-Identifier: GPL-3.0-or-later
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
set(QUELVAR_MAINTAINER "Quelvar <quelvar@example.org>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# The licence (machine-readable, as Debian reads it) and the package's changelog,
# compressed as Debian keeps it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quelvar)
if(QUELVAR_GZIP)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$2\"" ${QUELVAR_GZIP} ${changelog} ${changelog}.gz
    DEPENDS ${changelog} ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
    COMMENT "Compressing the package's changelog"
    VERBATIM)
  add_custom_target(quelvar_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quelvar)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides RENAME quelvar
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
# The guide, for the desktop's documentation browsers.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/quelvar.doc-base RENAME quelvar
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base)

# A stripped program keeps the compiler's notes (.comment) unless told; Debian's own
# packages drop them, as dh_strip does. Done after the stripping of the installed
# programs (cpack sets CMAKE_INSTALL_DO_STRIP).
find_program(QUELVAR_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(QUELVAR_OBJCOPY)
  foreach(program quelvar quelvar-db quelvar-access-reader)
    if(program STREQUAL quelvar-access-reader)
      set(folder ${CMAKE_INSTALL_LIBEXECDIR}/quelvar)
    else()
      set(folder ${CMAKE_INSTALL_BINDIR})
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${QUELVAR_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:${program}>\"
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR \"objcopy could not take .comment out of ${program}\")
        endif()
      endif()")
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelvar")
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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link, found by dpkg-shlibdeps, and what they load at
# run time that no library names: Qt's Portuguese translations and the fonts the
# windows are laid out in, DejaVu Sans for the grid's row markers (▶ and ✎, which
# Liberation Sans lacks). The X11 platform plugin is in libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-liberation2 | fonts-liberation, fonts-league-spartan, fonts-dejavu-core")
# A Wayland session's own platform plugin, and GNOME's file dialogs and colours.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland, qt6-gtk-platformtheme")
# "Abrir na planilha" hands the workbook to the desktop's spreadsheet program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc | gnumeric, xdg-utils")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tests/packaging ${CMAKE_CURRENT_BINARY_DIR}/tests/packaging)
endif()
