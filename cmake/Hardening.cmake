# The distribution's hardening for the deliverables, as Debian builds its packages
# (dpkg-buildflags with every feature: DEB_BUILD_MAINT_OPTIONS=hardening=+all): the C
# library's fortified functions, the stack protector, stack clash and control-flow
# protection, the format checks, and full RELRO with immediate binding. Only the flags
# that harden are taken; optimisation and debug information stay the build type's.
# Test programs and the build's tools are left out: they are compiled without
# optimisation, which fortifying needs. Off under a sanitizer, whose run time stands in
# for the fortified functions, and where dpkg-buildflags is missing.
option(CORVANTA_HARDENING "Build the deliverables with the distribution's hardening flags" ON)
set(CORVANTA_HARDENING_COMPILE "")
set(CORVANTA_HARDENING_LINK "")
find_program(CORVANTA_DPKG_BUILDFLAGS dpkg-buildflags)
if(CORVANTA_HARDENING AND CORVANTA_DPKG_BUILDFLAGS AND NOT (CORVANTA_SANITIZE OR CORVANTA_TSAN OR CORVANTA_FUZZ))
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${CORVANTA_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-Wl,-z,")
        list(APPEND CORVANTA_HARDENING_LINK ${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE=")
        # A compiler that fortifies by itself would see the macro defined twice.
        list(APPEND CORVANTA_HARDENING_COMPILE -U_FORTIFY_SOURCE ${flag})
      elseif(flag MATCHES "^(-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format-security)")
        list(APPEND CORVANTA_HARDENING_COMPILE ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES CORVANTA_HARDENING_LINK)
endif()

# The hardening flags on a deliverable or a library of one.
function(corvanta_harden target)
  target_compile_options(${target} PRIVATE ${CORVANTA_HARDENING_COMPILE})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} PRIVATE ${CORVANTA_HARDENING_LINK})
  endif()
endfunction()
