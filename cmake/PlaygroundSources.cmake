# What the playground page is built from, and the identity of those sources
# that the page carries, so that the Windows package, made in another build
# tree, can tell a page of this source tree from a stale one.
#
#   morvane_playground_sources(ROOT OUT)      the files, absolute paths, sorted
#   morvane_playground_identity(ROOT OUT)     a SHA-256 of their paths and contents
#   morvane_playground_stamp(ROOT VERSION OUT)
#                                             the stamp the page carries: "VERSION sources HASH"
#   morvane_check_playground(PAGE ROOT VERSION)
#                                             stops with the command to run when PAGE
#                                             lacks the stamp of ROOT at VERSION
# Usable in a project and in a script (install code, cmake -P); run as a
# script (at the end) it checks one page.

# The module's code (plug-in, reference host, preview library, the page's
# API), the page's own files, samples, examples and help, and the build
# files that shape them.  The wasm build makes the page depend on every file listed here, so
# that building it again always brings its stamp up to date.
set(MORVANE_PLAYGROUND_SOURCE_PATTERNS
    CMakeLists.txt cmake/ProjectOptions.cmake cmake/PlaygroundSources.cmake
    plugin/* commands/* kernels/* host/* tools/CMakeLists.txt tools/preview/*
    web/CMakeLists.txt web/assemble.cmake web/*.cpp web/*.h web/page/* web/samples/*.png
    docs/scene-language.md docs/scenes/cookbook-*.scene docs/scenes/art/*.png
    cmake/package/render_page.cmake cmake/package/package_markdown.cmake)

function(morvane_playground_sources root out)
    set(patterns "")
    foreach(pattern IN LISTS MORVANE_PLAYGROUND_SOURCE_PATTERNS)
        list(APPEND patterns ${root}/${pattern})
    endforeach()
    if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB files LIST_DIRECTORIES false ${patterns})
    else()
        file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${patterns})
    endif()
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(morvane_playground_identity root out)
    morvane_playground_sources(${root} files)
    set(listing "")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH name ${root} ${file})
        file(SHA256 ${file} hash)
        string(APPEND listing "${hash} ${name}\n")
    endforeach()
    string(SHA256 identity "${listing}")
    set(${out} ${identity} PARENT_SCOPE)
endfunction()

function(morvane_playground_stamp root version out)
    morvane_playground_identity(${root} identity)
    set(${out} "${version} sources ${identity}" PARENT_SCOPE)
endfunction()

function(morvane_check_playground page root version)
    set(rebuild "build it again from this tree with 'cmake --build --preset wasm' (on a fresh tree: \
'cmake --workflow --preset wasm'), or set MORVANE_PLAYGROUND_HTML to a page built from it")
    if(NOT EXISTS "${page}")
        message(FATAL_ERROR "The package needs ${page}: ${rebuild}.")
    endif()
    morvane_playground_stamp(${root} ${version} expected)
    file(STRINGS "${page}" stamps REGEX "<meta name=\"morvane-build\" content=\"[^\"]*\">")
    list(LENGTH stamps count)
    if(count EQUAL 0)
        message(FATAL_ERROR "${page} carries no build stamp, so it cannot be told from a stale page: ${rebuild}.")
    endif()
    list(GET stamps 0 stamp)
    string(REGEX REPLACE ".*content=\"([^\"]*)\".*" "\\1" found "${stamp}")
    if(NOT count EQUAL 1 OR NOT found STREQUAL expected)
        message(FATAL_ERROR "${page} was not built from this source tree: it says '${found}', this tree is \
'${expected}'; ${rebuild}.")
    endif()
endfunction()

# As a script: cmake -DPAGE=playground.html -DROOT=source-tree -DVERSION=x.y.z -P PlaygroundSources.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED PAGE)
    morvane_check_playground("${PAGE}" "${ROOT}" "${VERSION}")
endif()
