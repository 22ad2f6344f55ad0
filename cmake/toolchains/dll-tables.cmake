# The DLL table check of the Windows build: every plug-in exports mexFunction alone and imports
# only our libmx and libmex (lumpload_sf also the interpolation run-time library) and the
# system's own DLLs. A second test runs the same check on libmx.dll, which exports many
# functions and no mexFunction, and expects it to fail, so that a check that no longer reads
# the tables cannot pass unnoticed.
set(AEROLOADS_DLL_TABLES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check-dll-tables.cmake)
set(AEROLOADS_DLL_PROBE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(aeroloads_add_dll_table_tests)
  get_property(blocks GLOBAL PROPERTY AEROLOADS_BLOCKS)
  set(args)
  foreach(block ${blocks})
    set(allowed libmx.dll libmex.dll)
    # The interpolation run-time library (target mwdsp, host/dsp) is for lumpload_sf alone.
    if(block STREQUAL "lumpload_sf" AND TARGET mwdsp)
      list(APPEND allowed $<TARGET_FILE_NAME:mwdsp>)
    endif()
    string(REPLACE ";" "," allowed "${allowed}")
    list(APPEND args "$<TARGET_FILE:${block}>=${allowed}")
  endforeach()
  string(REPLACE ";" "|" args "${args}")
  add_test(NAME windows_plugin_dll_tables
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} "-DDLLS=${args}"
                   -P ${AEROLOADS_DLL_TABLES_SCRIPT})
  add_test(NAME windows_dll_table_check_rejects_libmx
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   "-DDLLS=$<TARGET_FILE:mx>=libmex.dll" -P ${AEROLOADS_DLL_TABLES_SCRIPT})
  set_tests_properties(windows_dll_table_check_rejects_libmx PROPERTIES WILL_FAIL TRUE)
  # A DLL that exports mexFunction by name and one more function by ordinal alone: its name
  # table alone would pass, its export address table must not.
  add_library(ordinal_export_probe SHARED ${AEROLOADS_DLL_PROBE_DIR}/ordinal-export-probe.c
                                          ${AEROLOADS_DLL_PROBE_DIR}/ordinal-export-probe.def)
  set_target_properties(ordinal_export_probe PROPERTIES PREFIX "")
  add_test(NAME windows_dll_table_check_rejects_ordinal_export
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   "-DDLLS=$<TARGET_FILE:ordinal_export_probe>=" -P ${AEROLOADS_DLL_TABLES_SCRIPT})
  set_tests_properties(windows_dll_table_check_rejects_ordinal_export PROPERTIES
                       PASS_REGULAR_EXPRESSION "exports 2 functions, 1 of them by name")
endfunction()
