# The uninstall target's script against a real installation of this build:
# the program and its man page installed under a temporary root, once by
# DESTDIR (which the manifest leaves out, so the uninstall is given it too)
# and once by --prefix, then removed by the manifest; a file beside
# them that the installation did not write stays, and so does its
# directory; the directories the installation created go, one that was
# there before stays; a second run finds everything gone, and without a
# manifest nothing is touched and the script says why without failing.
#   cmake -DBUILD_DIR=<build dir> -DSCRIPT=<tree>/cmake/uninstall.cmake -DWORK=<scratch dir> -P uninstall_test.cmake
#
# The installations are of the component everything belongs to, so that
# they write install_manifest_Unspecified.txt: the build's own
# install_manifest.txt, which a real installation may have left, stays as
# it is.
cmake_minimum_required(VERSION 3.25)
foreach(needed BUILD_DIR SCRIPT WORK)
  if(NOT ${needed})
    message(FATAL_ERROR "say -D${needed}=...")
  endif()
endforeach()
set(manifest "${BUILD_DIR}/install_manifest_Unspecified.txt")
set(directories "${BUILD_DIR}/install_directories_Unspecified.txt")

# run(COMMAND...): runs the command; its status in `status`, its output and
# errors together in `out`.
macro(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
endmacro()

foreach(way destdir prefix)
  set(root "${WORK}/${way}")
  set(program "${root}/usr/local/bin/nalvex")
  file(REMOVE_RECURSE "${root}")
  file(REMOVE "${manifest}" "${directories}")
  # There before the installation, and empty: it stays.
  set(existing "${root}/usr/local/share/man")
  file(MAKE_DIRECTORY "${existing}")
  if(way STREQUAL "destdir")
    set(destdir "${root}")
    set(prefix /usr/local)
  else()
    set(destdir "")
    set(prefix "${root}/usr/local")
  endif()
  run(${CMAKE_COMMAND} -E env DESTDIR=${destdir} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
      --component Unspecified)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${way}: the installation failed: ${out}")
  endif()

  file(STRINGS "${manifest}" listed)
  foreach(wanted "${prefix}/bin/nalvex" "${prefix}/share/man/man1/nalvex.1")
    if(NOT wanted IN_LIST listed)
      message(FATAL_ERROR "${way}: the manifest lacks ${wanted}: ${listed}")
    endif()
  endforeach()
  list(TRANSFORM listed PREPEND "${destdir}" OUTPUT_VARIABLE installed)
  foreach(file IN LISTS installed)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${way}: ${file} is listed but was not installed")
    endif()
  endforeach()
  set(bystander "${root}/usr/local/share/man/man1/other-program.1")
  file(WRITE "${bystander}" "not installed from this build\n")

  run(${CMAKE_COMMAND} -E env DESTDIR=${destdir} ${CMAKE_COMMAND} -DMANIFEST=${manifest} -P ${SCRIPT})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${way}: uninstall failed: ${out}")
  endif()
  foreach(file IN LISTS installed)
    if(EXISTS "${file}")
      message(FATAL_ERROR "${way}: ${file} is still there after uninstall: ${out}")
    endif()
  endforeach()
  if(NOT EXISTS "${bystander}")
    message(FATAL_ERROR "${way}: uninstall removed a file it had not installed")
  endif()
  if(EXISTS "${root}/usr/local/bin")
    message(FATAL_ERROR "${way}: the directory the installation created for the program is still there: ${out}")
  endif()
  if(NOT IS_DIRECTORY "${existing}")
    message(FATAL_ERROR "${way}: uninstall removed a directory that was there before the installation: ${out}")
  endif()
  string(FIND "${out}" "removed ${program}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${way}: uninstall does not say what it removed: ${out}")
  endif()

  # Again: nothing left to remove, and it says so without failing.
  run(${CMAKE_COMMAND} -E env DESTDIR=${destdir} ${CMAKE_COMMAND} -DMANIFEST=${manifest} -P ${SCRIPT})
  string(FIND "${out}" "already gone: ${program}" at)
  if(NOT status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${way}: a second uninstall (status ${status}) says: ${out}")
  endif()
endforeach()
file(REMOVE "${manifest}" "${directories}")

# No manifest: nothing removed, and a plain message that says why, not an
# error of CMake's.
run(${CMAKE_COMMAND} -DMANIFEST=${WORK}/no-build/install_manifest.txt -P ${SCRIPT})
string(FIND "${out}" "nothing to remove: there is no ${WORK}/no-build/install_manifest.txt" at)
string(FIND "${out}" "CMake Error" error)
if(NOT status EQUAL 0 OR at EQUAL -1 OR NOT error EQUAL -1)
  message(FATAL_ERROR "uninstall without a manifest (status ${status}) says: ${out}")
endif()
if(NOT EXISTS "${bystander}")
  message(FATAL_ERROR "uninstall without a manifest removed a file")
endif()
file(REMOVE_RECURSE "${WORK}")
