# Fails when a file includes the private headers of a folder it is not in: a path with
# "<folder>/internal/" included from outside <folder>. A folder's own files include those headers
# by their bare name; nothing else may reach them, not even through the source root.
#
# cmake -DSOURCE=<tree> [-DSKIP=<folder>;...] -P private_headers.cmake
if(NOT SOURCE)
  message(FATAL_ERROR "SOURCE (the tree to check) is not set")
endif()

# The tree's files, without build folders and without the folders named in SKIP.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
set(files)
foreach(top ${tops})
  if(NOT IS_DIRECTORY ${SOURCE}/${top} OR top MATCHES "^(build.*|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE} ${SOURCE}/${top}/*.h ${SOURCE}/${top}/*.cpp)
  list(APPEND files ${found})
endforeach()
foreach(skip ${SKIP})
  list(FILTER files EXCLUDE REGEX "^${skip}/")
endforeach()

set(reaches)
foreach(file ${files})
  file(STRINGS ${SOURCE}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*/internal/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
    # A relative path counts from the including file's folder, any other from the source root.
    if(included MATCHES "^\\.")
      get_filename_component(folder ${file} DIRECTORY)
      get_filename_component(resolved ${SOURCE}/${folder}/${included} ABSOLUTE)
      file(RELATIVE_PATH included ${SOURCE} ${resolved})
    endif()
    string(REGEX REPLACE "/internal/.*$" "" owner "${included}")
    if(NOT file MATCHES "^${owner}/")
      list(APPEND reaches "${file} includes ${included}")
    endif()
  endforeach()
endforeach()

if(reaches)
  list(JOIN reaches "\n  " text)
  message(FATAL_ERROR "Private headers included from outside their folder:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: no private header is included from outside its folder")
