# The hardening Debian builds its packages with, as dpkg-buildflags states it (hardening=+all): stack protector,
# _FORTIFY_SOURCE, format-string errors, full RELRO with immediate binding, position-independent executables.
# Everything this project builds gets them, the package included; the sanitizer build does not, since
# AddressSanitizer replaces the fortified functions and the stack checks with its own.
option(MEMORYBOOK_HARDENING "Build with Debian's hardening flags (not with MEMORYBOOK_SANITIZE)" ON)
# MEMORYBOOK_HARDENED tells the package's checks whether this build is one a package is made from.
set(MEMORYBOOK_HARDENED OFF)
if(NOT MEMORYBOOK_HARDENING OR MEMORYBOOK_SANITIZE)
  return()
endif()
# An unoptimised build goes without _FORTIFY_SOURCE (below): it has the rest, but is not one to package.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(MEMORYBOOK_HARDENED ON)
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

# dpkg-buildflags gives its optimisation and debug options too: only the hardening ones are taken, so that the
# build type keeps deciding those. Without dpkg-dev the same flags are written out.
set(cpp_flags -D_FORTIFY_SOURCE=2)
set(cxx_flags -fstack-protector-strong -Wformat -Werror=format-security)
set(ld_flags -Wl,-z,relro -Wl,-z,now)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "CPPFLAGS")
      list(FILTER flags INCLUDE REGEX "^-D_FORTIFY_SOURCE")
      set(cpp_flags ${flags})
    elseif(kind STREQUAL "CXXFLAGS")
      list(FILTER flags INCLUDE REGEX "^-fstack-protector|^-fstack-clash-protection|^-fcf-protection|^-Wformat|^-Werror=format")
      set(cxx_flags ${flags})
    else()
      list(FILTER flags INCLUDE REGEX "^-Wl,-z,")
      set(ld_flags ${flags})
    endif()
  endforeach()
endif()
message(STATUS "Hardening: ${cpp_flags} ${cxx_flags} ${ld_flags}")

# _FORTIFY_SOURCE needs an optimised build: unoptimised, glibc warns, which -Werror would turn into an error.
add_compile_options(${cxx_flags} "$<$<NOT:$<CONFIG:Debug>>:${cpp_flags}>")
add_link_options(${ld_flags})
