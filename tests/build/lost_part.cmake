# cmake -DSOURCE=tree -DWORK=folder -DLOST=path -DGENERATOR=name -P lost_part.cmake
# Copies the tree into WORK without LOST and configures it: the configuration must fail and its
# error must name what is missing.
file(REMOVE_RECURSE ${WORK})
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(entry ${entries})
  # Build folders and the repository's own data stay behind.
  if(NOT entry MATCHES "^(build|\\.)")
    file(COPY ${SOURCE}/${entry} DESTINATION ${WORK}/tree)
  endif()
endforeach()
if(NOT EXISTS ${WORK}/tree/${LOST})
  message(FATAL_ERROR "${LOST} is not in the tree")
endif()
file(REMOVE_RECURSE ${WORK}/tree/${LOST})

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${WORK}/tree -B ${WORK}/build -G ${GENERATOR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the tree without ${LOST} configured:\n${output}")
endif()
string(FIND "${output}" "CMake Error" error_at)
string(SUBSTRING "${output}" ${error_at} -1 error)
get_filename_component(name ${LOST} NAME)
string(FIND "${error}" "${name}" found)
if(error_at EQUAL -1 OR found EQUAL -1)
  message(FATAL_ERROR "the configuration failed without naming ${name}:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
