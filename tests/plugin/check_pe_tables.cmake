# Fails unless the Windows DLL LIBRARY exports exactly EXPECTED (undecorated
# names) and imports from no DLL outside ALLOWED (system DLLs only, compared
# without regard to case, as Windows does).
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED=a,b -DALLOWED=x.dll,y.dll -P check_pe_tables.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var OBJDUMP LIBRARY EXPECTED ALLOWED)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
endif()

# Exports are the lines "[ n] name" after "[Ordinal/Name Pointer] Table", up
# to the next empty line; imports are the "DLL Name: x" lines.
set(exported)
set(imported)
set(in_names FALSE)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
        set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(in_names)
        set(in_names FALSE)
    endif()
    if(line MATCHES "DLL Name: (.+)$")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        list(APPEND imported "${dll}")
    endif()
endforeach()

list(SORT exported)
string(REPLACE "," ";" wanted "${EXPECTED}")
list(SORT wanted)
if(NOT exported STREQUAL wanted)
    message(FATAL_ERROR "${LIBRARY} exports the wrong names\n  exported: ${exported}\n  expected: ${wanted}")
endif()

string(TOLOWER "${ALLOWED}" allowed)
string(REPLACE "," ";" allowed "${allowed}")
if(NOT imported)
    message(FATAL_ERROR "${LIBRARY}: no import table found (is this a DLL?)")
endif()
foreach(dll IN LISTS imported)
    if(NOT dll IN_LIST allowed)
        message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not a system DLL (allowed: ${allowed})")
    endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: exactly the ${count} documented names; imports ${imported}")
