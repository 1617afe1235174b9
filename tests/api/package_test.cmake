# `cmake --install` of the library into a prefix inside the build tree, then
# examples/library configured, built and run against that installed package
# alone; and, when the Python module is built (PYTHON, PYTHON_SITE), the
# installed module imported from the prefix and run. Run as cmake
# -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DPYTHON=... -DPYTHON_SITE=...] -P this file.
file(REMOVE_RECURSE ${WORK_DIR})
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
foreach(file lib/libostrel.a include/ostrel/ostrel.h lib/cmake/Ostrel/OstrelConfig.cmake)
  if(NOT EXISTS ${WORK_DIR}/prefix/${file})
    message(FATAL_ERROR "the install left out ${file}")
  endif()
endforeach()
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/library -B ${WORK_DIR}/example
         -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_BUILD_TYPE=Release)
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/example)
run_step(${WORK_DIR}/example/blend_fit)
if(NOT step_output MATCHES "after [0-9]+ evaluations: f = ")
  message(FATAL_ERROR "unexpected output of the example: ${step_output}")
endif()
message(STATUS "${step_output}")

if(PYTHON)
  set(ENV{PYTHONPATH} ${WORK_DIR}/prefix/${PYTHON_SITE})
  run_step(${PYTHON} ${SOURCE_DIR}/tests/api/installed_module.py)
  if(NOT step_output MATCHES "^${WORK_DIR}/prefix/${PYTHON_SITE}/ostrel/__init__.py\n.*success: True")
    message(FATAL_ERROR "the installed module did not run from the prefix: ${step_output}")
  endif()
  message(STATUS "${step_output}")
endif()
