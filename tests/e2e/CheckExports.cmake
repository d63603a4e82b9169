# Compares the defined dynamic symbols of MODULE with the suite's entry points.
execute_process(COMMAND nm -D --defined-only --format=posix "${MODULE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected CambiarAltura CambiarTamano CambiarTamanoW VLuLoadDll VLuLoadDllW VLuUnLoadDll
    getServerGuidNet getServerGuidNetW getServerNameNet getServerNameNetW
    getServerPublicT getServerPublicTW)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  found:    ${found}")
endif()
