# cmake -DSOURCE=tree -DFOLDER=path -DFORBIDDEN=prefix -P layer_includes.cmake
# Fails naming every file under FOLDER (tests included) that includes a header under FORBIDDEN:
# the layers that must not reach into each other stay apart in every source, not only in the
# libraries' link lists.
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/${FOLDER}/*.h ${SOURCE}/${FOLDER}/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${FOLDER}")
endif()
set(offenders "")
foreach(source ${sources})
  file(STRINGS ${SOURCE}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${FORBIDDEN}/")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND offenders "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "${FOLDER} includes from ${FORBIDDEN}/:${offenders}")
endif()
