# SPDX-License-Identifier: Zlib
# Runs GENERATOR with SCRATCH as its output folder and compares each of FILES
# with the committed copy in ASSETS.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()
foreach(file ${FILES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${file} ${ASSETS}/${file} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${file}: the generator no longer makes the committed file")
  endif()
  message(STATUS "${file}: same bytes")
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
