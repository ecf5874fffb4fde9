# Makes the release ZIP, unpacks it and checks that it holds exactly the
# expected files, with the DLLs just built.
#   -DCPACK, -DCONFIG (CPackConfig.cmake), -DWORK (scratch folder), -DTOP (the
#   folder inside the ZIP), -DEXPECTED (comma-separated relative paths),
#   -DMORVANE_DLL, -DQUENRITH_DLL
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${WORK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()
set(zip ${WORK}/${TOP}.zip)
if(NOT EXISTS ${zip})
    message(FATAL_ERROR "cpack made no ${zip}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip}
    WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not unpack ${zip}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK}/unpacked/${TOP} ${WORK}/unpacked/*)
list(SORT found)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "package contents differ\n  expected: ${expected}\n  found:    ${found}")
endif()

foreach(pair "morvane.dll=${MORVANE_DLL}" "quenrith.dll=${QUENRITH_DLL}")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 built)
    file(SHA256 ${WORK}/unpacked/${TOP}/${name} packed_hash)
    file(SHA256 ${built} built_hash)
    if(NOT packed_hash STREQUAL built_hash)
        message(FATAL_ERROR "${name} in the package is not the DLL just built")
    endif()
endforeach()
foreach(text LICENSE.txt)
    file(SIZE ${WORK}/unpacked/${TOP}/${text} size)
    if(size EQUAL 0)
        message(FATAL_ERROR "${text} is empty")
    endif()
endforeach()
message(STATUS "${TOP}.zip: ${found}")
