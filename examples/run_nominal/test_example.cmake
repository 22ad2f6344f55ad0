# The example as a user builds it: aeroloads installed into PREFIX, the example configured and
# built against that installation with find_package, run on the nominal flight; and the
# installed sfhost running the plug-ins installed with it.
file(REMOVE_RECURSE ${WORK})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
set(prefix ${WORK}/prefix)
step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
step(${CMAKE_COMMAND} -S ${SOURCE}/examples/run_nominal -B ${WORK}/build
     -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
step(${CMAKE_COMMAND} --build ${WORK}/build)
step(${WORK}/build/run_nominal ${SOURCE}/scenarios/nominal-flight.json)
message("${out}")
foreach(expected "nominal-flight: [0-9]+ major steps, [0-9]+ zero crossings"
                 "peak \\|aero.force\\[2\\]\\| = 9[0-9][0-9][0-9]"
                 "qbar_sf: dynamic pressure 6125 Pa")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "run_nominal printed no \"${expected}\"")
  endif()
endforeach()

# The installed sfhost searches its own plug-in directory, not the build's.
execute_process(COMMAND ${prefix}/bin/sfhost info nosuch_sf ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(NOT status EQUAL 2 OR NOT err MATCHES "in\n  ${prefix}/lib/aeroloads/plugins\nplug-ins there: ")
  message(FATAL_ERROR "installed sfhost: status ${status}, ${err}")
endif()
step(${prefix}/bin/sfhost sizes qbar_sf)
