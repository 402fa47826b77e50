# Run by `cmake --install` before it writes any file: adds every directory
# on the way to the installed files that does not exist yet to
# install_directories.txt in the build directory (named after the manifest,
# install_directories_<component>.txt, for one component), without
# DESTDIR, as the manifest lists its files. cmake/uninstall.cmake removes
# them again once they are empty; a directory that was there before the
# installation is never listed, so it stays.
# Set by the install rule that runs this: nalvex_build_dir, and
# nalvex_directories, the installation's directories below the prefix.
set(list_file "${nalvex_build_dir}/install_directories.txt")
if(CMAKE_INSTALL_COMPONENT)
  set(list_file "${nalvex_build_dir}/install_directories_${CMAKE_INSTALL_COMPONENT}.txt")
endif()
# What an earlier installation created is still its to remove.
set(created)
if(EXISTS "${list_file}")
  file(STRINGS "${list_file}" created)
endif()
foreach(directory IN LISTS nalvex_directories)
  set(path "${CMAKE_INSTALL_PREFIX}/${directory}")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}")
    list(APPEND created "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" lines)
file(WRITE "${list_file}" "${lines}\n")
