# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's resources and packages. Included from the top-level CMakeLists.txt
# after the program's folders when cross-building for Windows (scripts/windows).
#
#   cmake --build build-windows --target installer   ->  quelvar-1.0-setup.exe (NSIS)
#   cmake --build build-windows --target portable    ->  quelvar-1.0-windows.zip

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(win_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/windows)
set(QUELVAR_ICO ${win_dir}/quelvar.ico)
set(QUELVAR_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/quelvar.manifest)

# The icon: the pictures ui/ draws for the desktop, packed into one .ico.
set(ico_pngs)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND ico_pngs ${PROJECT_BINARY_DIR}/ui/icons/${size}x${size}/apps/quelvar.png)
endforeach()
add_custom_command(OUTPUT ${QUELVAR_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${win_dir}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/makeico.py ${QUELVAR_ICO} ${ico_pngs}
  DEPENDS ${ico_pngs} ${CMAKE_CURRENT_LIST_DIR}/makeico.py quelvar_icons
  COMMENT "Packing the program icon")
add_custom_target(quelvar_ico DEPENDS ${QUELVAR_ICO})

function(quelvar_windows_resources target description)
  set(RC_NAME ${target})
  set(RC_FILE_NAME ${target}.exe)
  set(RC_DESCRIPTION "${description}")
  set(rc ${win_dir}/${target}.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QUELVAR_ICO};${QUELVAR_MANIFEST}")
  add_dependencies(${target} quelvar_ico)
endfunction()
quelvar_windows_resources(quelvar "Quelvar das Vazões Extremas")
quelvar_windows_resources(quelvar-db "Quelvar: bancos de postos pela linha de comando")

# What both packages hold: the two programs, the sample CSV, the licence.
set(QUELVAR_PACKAGE_NAME quelvar-${PROJECT_VERSION})
set(stage ${CMAKE_CURRENT_BINARY_DIR}/stage/${QUELVAR_PACKAGE_NAME})
set(QUELVAR_GUIDE ${CMAKE_CURRENT_SOURCE_DIR}/docs/guia.pdf CACHE FILEPATH "The Portuguese guide, packaged when it exists")
set(copy_guide)
if(EXISTS ${QUELVAR_GUIDE})
  set(copy_guide COMMAND ${CMAKE_COMMAND} -E copy ${QUELVAR_GUIDE} ${stage}/guia.pdf)
endif()
add_custom_target(windows_stage
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/exemplos
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quelvar> $<TARGET_FILE:quelvar-db> ${stage}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/tools/sample/exemplo.csv ${stage}/exemplos/
  COMMAND ${CMAKE_COMMAND} -E copy ${QUELVAR_ICO} ${stage}/
  ${copy_guide}
  DEPENDS quelvar quelvar-db quelvar_ico
  COMMENT "Gathering the files of the Windows packages")

set(QUELVAR_ZIP ${CMAKE_CURRENT_BINARY_DIR}/${QUELVAR_PACKAGE_NAME}-windows.zip)
add_custom_target(portable
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUELVAR_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_CURRENT_BINARY_DIR}/stage ${CMAKE_COMMAND} -E tar cf ${QUELVAR_ZIP} --format=zip ${QUELVAR_PACKAGE_NAME}
  DEPENDS windows_stage
  COMMENT "Making ${QUELVAR_PACKAGE_NAME}-windows.zip")

find_program(QUELVAR_MAKENSIS makensis)
if(QUELVAR_MAKENSIS)
  set(QUELVAR_SETUP ${CMAKE_CURRENT_BINARY_DIR}/${QUELVAR_PACKAGE_NAME}-setup.exe)
  add_custom_target(installer
    COMMAND ${QUELVAR_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
      -DOUTFILE=${QUELVAR_SETUP} ${CMAKE_CURRENT_LIST_DIR}/quelvar.nsi
    DEPENDS windows_stage ${CMAKE_CURRENT_LIST_DIR}/quelvar.nsi
    COMMENT "Making ${QUELVAR_PACKAGE_NAME}-setup.exe")
endif()
