# Fails unless the dynamic symbols that LIBRARY defines are exactly EXPECTED.
#   cmake -DNM=<nm> -DLIBRARY=<file> -DEXPECTED=a,b,c -P check_exports.cmake
foreach(var NM LIBRARY EXPECTED)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Lines are "address type name[@version]"; keep the names.
set(defined)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
        list(APPEND defined "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "cannot read nm line: ${line}")
    endif()
endforeach()

list(SORT defined)
string(REPLACE "," ";" wanted "${EXPECTED}")
list(SORT wanted)
if(NOT defined STREQUAL wanted)
    set(extra ${defined})
    list(REMOVE_ITEM extra ${wanted})
    set(missing ${wanted})
    if(defined)
        list(REMOVE_ITEM missing ${defined})
    endif()
    message(FATAL_ERROR "${LIBRARY} exports the wrong symbols\n  extra:   ${extra}\n  missing: ${missing}")
endif()
list(LENGTH defined count)
message(STATUS "${LIBRARY}: exactly the ${count} documented symbols")
