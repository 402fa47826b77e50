# Installation and packages: the program, its man page, the licence, and the
# .deb (Linux) or .zip (Windows) made from them by CPack. The version comes
# from project() and nowhere else.

include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/changelog-date.cmake)

# The directories an installation from source creates, listed before any
# file is written (cmake/install-directories.cmake), so that the uninstall
# target can take them away again.
if(NOT WIN32 AND NOT NALVEX_DEBIAN_LAYOUT)
  install(CODE "set(nalvex_build_dir \"${CMAKE_BINARY_DIR}\")
set(nalvex_directories \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1\")")
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-directories.cmake)
endif()

if(WIN32)
  # A Windows zip holds the program at its top, beside its README.
  install(TARGETS nalvex RUNTIME DESTINATION .)
else()
  install(TARGETS nalvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(NOT WIN32)
  configure_file(docs/nalvex.1.in ${CMAKE_BINARY_DIR}/nalvex.1 @ONLY)
  if(NALVEX_DEBIAN_LAYOUT)
    set(NALVEX_TOOLCHAIN_STRIP ${CMAKE_STRIP})
    configure_file(packaging/debian-strip.in ${CMAKE_BINARY_DIR}/debian-strip @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/debian-strip)
    # Debian wants compressed, reproducible (no timestamp) documentation.
    set(debian_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
    nalvex_changelog_date(${NALVEX_DATE} NALVEX_CHANGELOG_DATE)
    configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
    execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog)
    execute_process(COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/nalvex.1)
    install(FILES ${CMAKE_BINARY_DIR}/nalvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${debian_doc} RENAME changelog.gz)
    install(FILES packaging/copyright DESTINATION ${debian_doc})
  else()
    install(FILES ${CMAKE_BINARY_DIR}/nalvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
else()
  # The zip's README and licence are for Windows users, with Windows' line
  # ends: made from the tree's plain text files here, so that no checkout
  # setting can change them. The README begins with a UTF-8 byte-order
  # mark, so that every Notepad takes its Chinese texts for UTF-8.
  configure_file(packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE DESTINATION .)
endif()

# The way back: `cmake --build <build dir> --target uninstall` removes what
# the last `cmake --install` of this build directory wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what install_manifest.txt lists"
  VERBATIM)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Nalvex developers")
set(CPACK_PACKAGE_CONTACT "Nalvex developers <dev@nalvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solve a system of linear equations at the console")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://nalvex.example/")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nalvex developers <dev@nalvex.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "math")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  # A cross build's package is of the target's architecture; its
  # dependencies are worked out from the cross packages' libraries when
  # CPack runs, once the program is built.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_NALVEX_PROGRAM ${CMAKE_BINARY_DIR}/nalvex)
  set(CPACK_NALVEX_TARGET_LIBRARIES ${CMAKE_FIND_ROOT_PATH}/lib)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cross-package-depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Nalvex solves one system of n linear equations in n unknowns per run. It
asks for n, then for each equation its n coefficients and its right-hand
side, eliminates in IEEE-754 double precision in a fixed order of
operations and prints every unknown to two decimals, or \"无解\" (no
solution: a pivot column is zero in every remaining row) or \"错误\"
(error: the equations are dependent or contradictory). The dialogue is in
Chinese (GBK, or UTF-8 at a UTF-8 terminal); a system can also be read
from a file.")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
