# Installs the build into a fresh prefix and runs the installed tool from a
# folder of its own, where it must find its plug-in through its own place.
# Variables: BUILD, PREFIX, LIBDIR, DOCDIR, WORK.
file(REMOVE_RECURSE ${PREFIX} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()
foreach(file bin/morvane-preview ${LIBDIR}/libmorvane.so ${LIBDIR}/libquenrith.so
        ${DOCDIR}/README.md ${DOCDIR}/LICENSE ${DOCDIR}/docs/commands.md ${DOCDIR}/docs/preview.md ${DOCDIR}/docs/scene-language.md
        ${DOCDIR}/docs/images/demo.png)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "the install has no ${file}")
    endif()
endforeach()

# Every picture the installed guides link to is installed beside them.
foreach(doc README.md docs/commands.md docs/preview.md docs/scene-language.md)
    get_filename_component(doc_dir ${PREFIX}/${DOCDIR}/${doc} DIRECTORY)
    file(STRINGS ${PREFIX}/${DOCDIR}/${doc} lines REGEX "\\]\\([^)#:]+\\)")
    foreach(line ${lines})
        string(REGEX MATCHALL "\\]\\([^)#:]+\\)" links "${line}")
        # A list element starting with "]" would keep CMake from splitting
        # the list at its semicolons (two links on one line).
        string(REPLACE "](" "(" links "${links}")
        foreach(link ${links})
            string(REGEX REPLACE "^\\(([^)#:]+)\\)$" "\\1" target "${link}")
            # The playground page is built by the wasm preset and shipped in
            # the Windows packages only.
            if(NOT EXISTS ${doc_dir}/${target} AND NOT target STREQUAL "../playground.html")
                message(FATAL_ERROR "${doc} links to ${target}, which the install lacks")
            endif()
        endforeach()
    endforeach()
endforeach()

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/t.scene "display 4 4 32\nsurface 0 fill 2 2 200 100 50\nMorvaneBlt 0 1 1 1 255\n")
execute_process(COMMAND ${PREFIX}/bin/morvane-preview t.scene WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "t.scene:3: MorvaneBlt 0 1 1 1 255 -> 0\nwrote .*t.png \\(4x4\\)")
    message(FATAL_ERROR "the installed tool failed (${status}):\n${out}${err}")
endif()
if(NOT EXISTS ${WORK}/t.png)
    message(FATAL_ERROR "the installed tool wrote no t.png")
endif()

# --plugin still decides.
execute_process(COMMAND ${PREFIX}/bin/morvane-preview --plugin ${WORK}/none.so t.scene WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "cannot load ${WORK}/none.so")
    message(FATAL_ERROR "--plugin did not override the installed plug-in (${status}): ${err}")
endif()

# A copy of the tool away from any plug-in says where it looked.
file(COPY ${PREFIX}/bin/morvane-preview DESTINATION ${WORK}/alone)
execute_process(COMMAND ${WORK}/alone/morvane-preview t.scene WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "cannot find the plug-in; looked for ${WORK}/alone/libmorvane.so, ")
    message(FATAL_ERROR "a tool without a plug-in near it did not say so (${status}): ${err}")
endif()
