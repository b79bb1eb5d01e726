# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags for the programs: fortified libc calls, stack protector,
# format checks, read-only relocations bound at start (-z relro -z now), as
# dpkg-buildflags gives them with every hardening feature on (PIE is the compiler's
# default on Debian). Only the hardening flags
# are taken; the optimisation and debug flags stay the build type's. Included from the
# top-level CMakeLists.txt before the program's folders. Sanitizer and fuzz builds are
# left without them (the sanitizers check those calls themselves).

option(QUELVAR_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT QUELVAR_HARDENING OR QUELVAR_SANITIZE OR QUELVAR_FUZZ)
  return()
endif()

# What dpkg-buildflags gives on Debian 12 (amd64) with hardening=+all, for a machine
# without it.
set(quelvar_hardening_CPPFLAGS "-D_FORTIFY_SOURCE=2")
set(quelvar_hardening_CXXFLAGS "-fstack-protector-strong;-Wformat;-Werror=format-security")
set(quelvar_hardening_LDFLAGS "-Wl,-z,relro;-Wl,-z,now")

find_program(QUELVAR_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUELVAR_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${QUELVAR_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(kept)
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format-security|-Wl,-z,)")
        list(APPEND kept ${flag})
      endif()
    endforeach()
    set(quelvar_hardening_${kind} ${kept})
  endforeach()
endif()

# glibc's fortified calls need the optimiser; a Debug build goes without them.
foreach(flag IN LISTS quelvar_hardening_CPPFLAGS)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
endforeach()
add_compile_options(${quelvar_hardening_CXXFLAGS})
add_link_options(${quelvar_hardening_LDFLAGS})
message(STATUS "Hardening flags: ${quelvar_hardening_CPPFLAGS} ${quelvar_hardening_CXXFLAGS} ${quelvar_hardening_LDFLAGS}")
