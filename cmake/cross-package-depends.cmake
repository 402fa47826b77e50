# Read by CPack when it makes the Debian package of a cross build: the
# package's dependencies, found by dpkg-shlibdeps among the libraries of
# Debian's cross packages. Their shlibs files name the target's packages
# with its architecture ("libc6:arm64"), or the cross package itself
# ("libgcc-s1-arm64-cross"); the package, of that architecture itself,
# names them plainly, as a native build's package does.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work "${CPACK_PACKAGE_DIRECTORY}/shlibdeps")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "")
  execute_process(
    COMMAND dpkg-shlibdeps "-l${CPACK_NALVEX_TARGET_LIBRARIES}" -O "${CPACK_NALVEX_PROGRAM}"
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE found
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${CPACK_NALVEX_PROGRAM}: ${errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" depends "${found}")
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends "${depends}")
  # A library that only a cross package holds here (libgcc_s, say) is found
  # in it ("libgcc-s1-arm64-cross"); on the target it is the package of the
  # plain name.
  string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  file(REMOVE_RECURSE "${work}")
endif()
