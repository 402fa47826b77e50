# The way back from `cmake --install`: removes the files that the last
# installation from a build directory wrote, as its install_manifest.txt
# lists them (under the prefix it was given), and then the directories it
# created for them (install_directories.txt beside it, written by
# cmake/install-directories.cmake) once they are empty. The manifest
# leaves DESTDIR out, so an installation made with DESTDIR is removed with
# the same DESTDIR. A directory that was there before the installation
# stays, and so does one that holds anything else; so do the two lists,
# so that a second run says that everything is gone already.
#   [DESTDIR=<root>] cmake -DMANIFEST=<build dir>/install_manifest.txt -P uninstall.cmake
# (the build's `uninstall` target runs it so).
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "uninstall: say which manifest: cmake -DMANIFEST=<build dir>/install_manifest.txt -P uninstall.cmake")
endif()
# Nothing installed from this build: nothing to do, which is no failure,
# and said plainly rather than as an error of the build tool.
if(NOT EXISTS "${MANIFEST}")
  get_filename_component(build_dir "${MANIFEST}" DIRECTORY)
  message(STATUS "uninstall: nothing to remove: there is no ${MANIFEST}.")
  message(STATUS "uninstall: `cmake --install ${build_dir}` writes it, listing every file it installs;")
  message(STATUS "uninstall: without it there is no telling what was installed from this build, so nothing was touched.")
  return()
endif()

file(STRINGS "${MANIFEST}" installed)
set(removed 0)
set(missing 0)
foreach(listed IN LISTS installed)
  set(file "$ENV{DESTDIR}${listed}")
  # A dangling link is gone as a target but not as a file: IS_SYMLINK
  # finds it where EXISTS does not.
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(FATAL_ERROR "uninstall: could not remove ${file}")
    endif()
    message(STATUS "uninstall: removed ${file}")
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "uninstall: already gone: ${file}")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
message(STATUS "uninstall: ${removed} files removed, ${missing} already gone")

string(REGEX REPLACE "install_manifest([^/]*)\\.txt$" "install_directories\\1.txt" directory_list "${MANIFEST}")
if(NOT directory_list STREQUAL MANIFEST AND EXISTS "${directory_list}")
  file(STRINGS "${directory_list}" created)
  # The deepest first, so that each is empty once those below it are gone.
  list(SORT created COMPARE NATURAL ORDER DESCENDING)
  foreach(listed IN LISTS created)
    set(directory "$ENV{DESTDIR}${listed}")
    if(NOT IS_DIRECTORY "${directory}")
      continue()
    endif()
    file(GLOB left LIST_DIRECTORIES true "${directory}/*" "${directory}/.*")
    if(left)
      message(STATUS "uninstall: kept ${directory}, which holds other files")
    else()
      # Empty, as just seen: removing it recursively removes it alone.
      file(REMOVE_RECURSE "${directory}")
      message(STATUS "uninstall: removed the directory ${directory}")
    endif()
  endforeach()
endif()
