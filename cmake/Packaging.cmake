# The Windows release: one ZIP per architecture with the two DLLs (stripped,
# each with a version resource), a readme, the changelog, the licence and
# the script authors' pages as HTML with their pictures; beside it a ZIP of
# the DLLs' debug information for reading crash reports.
#   cmake --build --preset win32 --target package   ->  build/win32/morvane-<version>-win32.zip
if(NOT WIN32)
    return()
endif()

set(MORVANE_VENDOR "The morvane developers")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE MORVANE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(MORVANE_WINDOWS_ARCH STREQUAL "win64")
    # The engine's runtime is 32-bit and loads only 32-bit plug-ins.
    set(MORVANE_PACKAGE_NAME morvane-${PROJECT_VERSION}-win64-for-64-bit-hosts-only)
    set(MORVANE_ARCH_WORDS "64-bit, not for the engine's 32-bit runtime")
    set(MORVANE_ARCH_NOTE "
THIS IS THE 64-BIT BUILD. The engine's runtime is 32-bit and loads only
32-bit plug-ins: these DLLs do not load there. For games, use
morvane-${PROJECT_VERSION}-win32.zip. This package is for 64-bit programs that
load plug-ins the same way.
")
else()
    set(MORVANE_PACKAGE_NAME morvane-${PROJECT_VERSION}-win32)
    set(MORVANE_ARCH_WORDS "32-bit, for the engine's runtime")
    set(MORVANE_ARCH_NOTE "")
endif()
set(MORVANE_DEBUG_ZIP ${CMAKE_BINARY_DIR}/morvane-${PROJECT_VERSION}-${MORVANE_WINDOWS_ARCH}-debug.zip)

# Version resources, and the debug information split off after each link:
# the shipped DLL keeps a debuglink (name and checksum) to its .debug file.
set(MORVANE_DEBUG_FILES "")
foreach(lib morvane quenrith)
    set(MORVANE_RC_NAME ${lib})
    if(lib STREQUAL "morvane")
        set(MORVANE_RC_DESCRIPTION "morvane: blend commands for the script engine (${MORVANE_ARCH_WORDS})")
    else()
        set(MORVANE_RC_DESCRIPTION "quenrith: the GetKyori distance command for the script engine (${MORVANE_ARCH_WORDS})")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/package/version.rc.in ${CMAKE_BINARY_DIR}/${lib}_version.rc @ONLY)
    target_sources(${lib} PRIVATE ${CMAKE_BINARY_DIR}/${lib}_version.rc)
    if(MINGW)
        # Debug information of our own code too, for the crash reports; -g
        # leaves the generated code as it is.
        target_compile_options(${lib} PRIVATE -g)
        target_compile_options(${lib}_core PRIVATE -g)
        add_custom_command(TARGET ${lib} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${lib}.dll ${lib}.dll.debug
            COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${lib}.dll.debug ${lib}.dll
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
            BYPRODUCTS ${CMAKE_BINARY_DIR}/${lib}.dll.debug
            VERBATIM)
        list(APPEND MORVANE_DEBUG_FILES ${CMAKE_BINARY_DIR}/${lib}.dll.debug)
    endif()
endforeach()
if(MINGW)
    add_custom_command(OUTPUT ${MORVANE_DEBUG_ZIP}
        COMMAND ${CMAKE_COMMAND} -E tar cf ${MORVANE_DEBUG_ZIP} --format=zip morvane.dll.debug quenrith.dll.debug
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DEPENDS morvane quenrith ${MORVANE_DEBUG_FILES}
        COMMENT "Packing the DLLs' debug information into ${MORVANE_DEBUG_ZIP}"
        VERBATIM)
    add_custom_target(debug-symbols ALL DEPENDS ${MORVANE_DEBUG_ZIP})
endif()

# The script authors' pages and the scene language the playground speaks,
# rendered to HTML at build time; the Markdown stays in the source (it opens
# as raw text on Windows). The preview tool's guide is left out: the tool
# does not run on Windows.
find_program(MORVANE_CMARK_GFM cmark-gfm)
if(NOT MORVANE_CMARK_GFM)
    message(FATAL_ERROR "cmark-gfm not found: the Windows package's HTML pages are rendered with it. "
        "Install it (Debian: apt-get install cmark-gfm; scripts/deps.sh lists it) or set MORVANE_CMARK_GFM.")
endif()
set(MORVANE_HTML_PAGES commands cookbook scene-language)
set(html_dir ${CMAKE_BINARY_DIR}/package-docs)
string(REPLACE ";" "," shipped_pages "${MORVANE_HTML_PAGES}")
set(MORVANE_PACKAGED_DOCS "")
set(html_files "")
foreach(page IN LISTS MORVANE_HTML_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page}.md)
    add_custom_command(OUTPUT ${html_dir}/${page}.html
        COMMAND ${CMAKE_COMMAND} -DCMARK=${MORVANE_CMARK_GFM} -DINPUT=${source}
            -DOUTPUT=${html_dir}/${page}.html -DPAGES=${shipped_pages} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_CURRENT_LIST_DIR}/package/render_page.cmake
        DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/package/render_page.cmake
            ${CMAKE_CURRENT_LIST_DIR}/package/package_markdown.cmake
        COMMENT "Rendering docs/${page}.md as HTML"
        VERBATIM)
    list(APPEND html_files ${html_dir}/${page}.html)
    install(FILES ${html_dir}/${page}.html DESTINATION docs COMPONENT plugins)
    list(APPEND MORVANE_PACKAGED_DOCS docs/${page}.html)
    file(READ ${source} page_text)
    string(REGEX MATCHALL "images/[A-Za-z0-9_.-]+\\.png" pictures "${page_text}")
    foreach(picture IN LISTS pictures)
        if(NOT docs/${picture} IN_LIST MORVANE_PACKAGED_DOCS)
            install(FILES ${PROJECT_SOURCE_DIR}/docs/${picture} DESTINATION docs/images COMPONENT plugins)
            list(APPEND MORVANE_PACKAGED_DOCS docs/${picture})
        endif()
    endforeach()
    # The pictures the page's scenes draw from, to drop on the playground
    # (the rendered scenes name them by file name alone); a scene given only
    # as an example of the language may name one that does not exist.
    string(REGEX MATCHALL " file art/[A-Za-z0-9_.-]+\\.png" art "${page_text}")
    foreach(picture IN LISTS art)
        string(REPLACE " file art/" "" picture "${picture}")
        if(EXISTS ${PROJECT_SOURCE_DIR}/docs/scenes/art/${picture} AND NOT docs/art/${picture} IN_LIST MORVANE_PACKAGED_DOCS)
            install(FILES ${PROJECT_SOURCE_DIR}/docs/scenes/art/${picture} DESTINATION docs/art COMPONENT plugins)
            list(APPEND MORVANE_PACKAGED_DOCS docs/art/${picture})
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()

# The .txt files: plain text with Windows line ends (the readme's too,
# words put in by CMake included); the changelog from its Markdown, as the
# package reads it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/README.txt.in ${CMAKE_BINARY_DIR}/package-README.configured @ONLY)
set(text_files "")
foreach(entry "${CMAKE_BINARY_DIR}/package-README.configured=README.txt=plain"
        "${PROJECT_SOURCE_DIR}/CHANGELOG.md=CHANGELOG.txt=markdown" "${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt=plain")
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 name)
    list(GET entry 2 kind)
    set(cmark "")
    if(kind STREQUAL "markdown")
        set(cmark -DCMARK=${MORVANE_CMARK_GFM})
    endif()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package-${name}
        COMMAND ${CMAKE_COMMAND} ${cmark} -DINPUT=${source}
            -DOUTPUT=${CMAKE_BINARY_DIR}/package-${name} -P ${CMAKE_CURRENT_LIST_DIR}/package/render_text.cmake
        DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/package/render_text.cmake
            ${CMAKE_CURRENT_LIST_DIR}/package/package_markdown.cmake
        COMMENT "Writing ${name}"
        VERBATIM)
    list(APPEND text_files ${CMAKE_BINARY_DIR}/package-${name})
endforeach()
add_custom_target(package-docs ALL DEPENDS ${html_files} ${text_files})

# The import libraries are for linking against the DLLs, which no host does.
install(TARGETS morvane quenrith
    RUNTIME DESTINATION . COMPONENT plugins
    LIBRARY DESTINATION . COMPONENT plugins
    ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
# Each further file: where it comes from and its path in the ZIP (one entry
# a file; the package test expects exactly these).
set(MORVANE_PACKAGE_FILES
    "${CMAKE_BINARY_DIR}/package-README.txt=README.txt"
    "${CMAKE_BINARY_DIR}/package-CHANGELOG.txt=CHANGELOG.txt"
    "${CMAKE_BINARY_DIR}/package-LICENSE.txt=LICENSE.txt")
# The playground page, the plug-in's own code to try in a browser; the wasm
# preset builds it.  Packaging stops, saying what to run, when it is missing
# or was built from other sources than this tree's (its build stamp, see
# cmake/PlaygroundSources.cmake).
set(MORVANE_PLAYGROUND_HTML ${PROJECT_SOURCE_DIR}/build/wasm/web/playground.html CACHE FILEPATH
    "playground.html for the Windows package (cmake --workflow --preset wasm builds it)")
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/PlaygroundSources.cmake\")
morvane_check_playground(\"${MORVANE_PLAYGROUND_HTML}\" \"${PROJECT_SOURCE_DIR}\" ${PROJECT_VERSION})"
    COMPONENT plugins)
list(APPEND MORVANE_PACKAGE_FILES "${MORVANE_PLAYGROUND_HTML}=playground.html")
set(MORVANE_PACKAGE_CONTENTS morvane.dll quenrith.dll)
foreach(entry IN LISTS MORVANE_PACKAGE_FILES)
    string(REGEX REPLACE "=[^=]*$" "" from "${entry}")
    string(REGEX REPLACE "^.*=" "" name "${entry}")
    get_filename_component(folder "${name}" DIRECTORY)
    get_filename_component(file_name "${name}" NAME)
    if(NOT folder)
        set(folder .)
    endif()
    install(FILES ${from} DESTINATION ${folder} RENAME ${file_name} COMPONENT plugins)
    list(APPEND MORVANE_PACKAGE_CONTENTS ${name})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR ${MORVANE_VENDOR})
set(CPACK_PACKAGE_FILE_NAME ${MORVANE_PACKAGE_NAME})
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL plugins)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)

# The package holds exactly what a user needs, and says what it is.
if(MORVANE_BUILD_TESTS)
    enable_testing()
    set(expected ${MORVANE_PACKAGE_CONTENTS} ${MORVANE_PACKAGED_DOCS})
    string(REPLACE ";" "," expected "${expected}")
    add_test(NAME package_contents
        COMMAND ${CMAKE_COMMAND}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DWORK=${CMAKE_BINARY_DIR}/package-test
            -DTOP=${MORVANE_PACKAGE_NAME}
            -DEXPECTED=${expected}
            -DVERSION=${PROJECT_VERSION}
            -DARCH=${MORVANE_WINDOWS_ARCH}
            -DOBJDUMP=${CMAKE_OBJDUMP}
            -DWINDRES=${CMAKE_RC_COMPILER}
            -DDEBUG_ZIP=${MORVANE_DEBUG_ZIP}
            -DMORVANE_DLL=$<TARGET_FILE:morvane>
            -DQUENRITH_DLL=$<TARGET_FILE:quenrith>
            -DPLAYGROUND_HTML=${MORVANE_PLAYGROUND_HTML}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/tests/package/check_package.cmake)
    set_tests_properties(package_contents PROPERTIES SKIP_REGULAR_EXPRESSION "package test skipped")
endif()
