# The Windows package takes only a playground page built from its own
# source tree: pages with this tree's stamp pass, stale ones are refused with
# the command to run.  Works on a copy of the stamped sources, one of which
# is then changed, as an edit after the page was built would.
#   cmake -DSOURCE_DIR=... -DVERSION=x.y.z -DWORK=scratch-folder -P check_stale_page.cmake
cmake_minimum_required(VERSION 3.25)
set(script ${SOURCE_DIR}/cmake/PlaygroundSources.cmake)
include(${script})
file(REMOVE_RECURSE ${WORK})
morvane_playground_sources(${SOURCE_DIR} files)
foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    get_filename_component(folder ${WORK}/tree/${name} DIRECTORY)
    file(COPY ${file} DESTINATION ${folder})
endforeach()
set(tree ${WORK}/tree)

function(page name stamp_line)
    file(WRITE ${WORK}/${name}.html "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n${stamp_line}\n<title>p</title>\n</head>\n</html>\n")
endfunction()
function(expect name outcome message)
    execute_process(COMMAND ${CMAKE_COMMAND} -DPAGE=${WORK}/${name}.html -DROOT=${tree} -DVERSION=${VERSION}
        -P ${script} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(outcome STREQUAL "accepted" AND NOT status EQUAL 0)
        message(FATAL_ERROR "${name}: a page of this tree was refused:\n${out}")
    elseif(outcome STREQUAL "refused")
        if(status EQUAL 0)
            message(FATAL_ERROR "${name}: a stale page was accepted")
        endif()
        string(REGEX REPLACE "[ \n]+" " " out "${out}")
        if(NOT out MATCHES "${message}" OR NOT out MATCHES "cmake --build --preset wasm")
            message(FATAL_ERROR "${name}: refused without '${message}' and the command to run:\n${out}")
        endif()
    endif()
endfunction()

morvane_playground_stamp(${tree} ${VERSION} stamp)
morvane_playground_stamp(${tree} 0.0.0 old_version)
page(current "<meta name=\"morvane-build\" content=\"${stamp}\">")
page(other_version "<meta name=\"morvane-build\" content=\"${old_version}\">")
page(unstamped "<meta charset=\"utf-8\">")
page(stale "<meta name=\"morvane-build\" content=\"${stamp}\">")
expect(current accepted "")
expect(other_version refused "was not built from this source tree")
expect(unstamped refused "carries no build stamp")
expect(missing refused "The package needs")

# A source edited after the page was built.
file(APPEND ${tree}/tools/preview/png_decode.cpp "// edited\n")
expect(stale refused "it says '${stamp}'")
morvane_playground_stamp(${tree} ${VERSION} new_stamp)
page(rebuilt "<meta name=\"morvane-build\" content=\"${new_stamp}\">")
expect(rebuilt accepted "")
message(STATUS "stale playground pages refused, current ones taken")
