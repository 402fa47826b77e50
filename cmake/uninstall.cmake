# The way back from `cmake --install`: removes the files that the last
# installation from a build directory wrote, as its install_manifest.txt
# lists them (under the prefix it was given). The manifest leaves DESTDIR
# out, so an installation made with DESTDIR is removed with the same
# DESTDIR. Directories stay, as other programs' files may share them; so
# does the manifest, so that a second run says that everything is gone
# already.
#   [DESTDIR=<root>] cmake -DMANIFEST=<build dir>/install_manifest.txt -P uninstall.cmake
# (the build's `uninstall` target runs it so).
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "uninstall: say which manifest: cmake -DMANIFEST=<build dir>/install_manifest.txt -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  get_filename_component(build_dir "${MANIFEST}" DIRECTORY)
  message(FATAL_ERROR
    "uninstall: nothing to remove: there is no ${MANIFEST}. "
    "`cmake --install ${build_dir}` writes it, listing every file it installs; "
    "without it there is no telling what was installed from this build, so nothing was touched.")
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
