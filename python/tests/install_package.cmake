# Installs the Python package into SITE afresh, as scripts/install-python installs it.
file(REMOVE_RECURSE ${SITE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component python --prefix ${SITE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the Python package into ${SITE} failed")
endif()
