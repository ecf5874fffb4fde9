# Compiler settings shared by every target of the project.

if(MSVC)
    set(MORVANE_WARNINGS /W4 /permissive-)
    if(MORVANE_WERROR)
        list(APPEND MORVANE_WARNINGS /WX)
    endif()
else()
    set(MORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wundef)
    if(MORVANE_WERROR)
        list(APPEND MORVANE_WARNINGS -Werror)
    endif()
endif()
add_compile_options(${MORVANE_WARNINGS})

if(MORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# WebAssembly (emscripten): the SSE2 routines run on WebAssembly SIMD, which
# the compiler translates them to; OFF builds a module of scalar routines
# only.  The preview code throws its errors, so exceptions are on; the
# plug-in's code is still built without them (morvane_plugin_flags).
if(EMSCRIPTEN)
    option(MORVANE_WASM_SIMD "WebAssembly: vector routines on WebAssembly SIMD" ON)
    if(MORVANE_WASM_SIMD)
        add_compile_options(-msimd128 -msse2)
    endif()
    # The SIMD build throws with WebAssembly's own exceptions: the
    # JavaScript kind routes every call that may throw through JavaScript,
    # which took half of a long scene's run.  Every browser with WebAssembly
    # SIMD but the oldest few has them too, and the page checks for both;
    # the scalar build, the fallback, keeps the JavaScript kind, which runs
    # everywhere.
    if(MORVANE_WASM_SIMD)
        set(MORVANE_WASM_EXCEPTIONS -fwasm-exceptions)
    else()
        set(MORVANE_WASM_EXCEPTIONS -fexceptions)
    endif()
    add_compile_options(${MORVANE_WASM_EXCEPTIONS})
    add_link_options(${MORVANE_WASM_EXCEPTIONS} -sALLOW_MEMORY_GROWTH=1)

    # emcc's JavaScript optimiser, run at each link, needs node's acorn
    # module, which Debian keeps in /usr/share/nodejs, off node's own search
    # path.  The path found at configure (the presets set NODE_PATH) goes into
    # every link command, so that a plain `cmake --build` of the tree links
    # as the preset's build does.
    if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
        set(node_path_found "$ENV{NODE_PATH}")
    elseif(EXISTS /usr/share/nodejs/acorn)
        set(node_path_found /usr/share/nodejs)
    else()
        set(node_path_found "")
    endif()
    set(MORVANE_NODE_PATH "${node_path_found}" CACHE STRING
        "NODE_PATH for emcc's link steps, where node finds the acorn module")
    if(MORVANE_NODE_PATH)
        set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${MORVANE_NODE_PATH}")
        set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${MORVANE_NODE_PATH}")
    endif()
endif()

# win32 or win64: names the Windows package and the kind of Wine prefix.
if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(MORVANE_WINDOWS_ARCH win64)
    else()
        set(MORVANE_WINDOWS_ARCH win32)
    endif()
endif()

if(MINGW)
    # Every Windows program and DLL of the build carries its own runtime, so
    # that it runs without the toolchain's DLLs beside it.
    add_link_options(-static)
endif()

# Plug-in code: no exceptions or RTTI cross the C boundary, nothing is visible
# that the export list does not name.
function(morvane_plugin_flags target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /EHs-c- /GR-)
    else()
        target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    endif()
    if(WIN32 AND MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        # 32-bit Windows hosts call our exports with only 4-byte stack
        # alignment; let the compiler realign where it needs more.
        target_compile_options(${target} PRIVATE -mincoming-stack-boundary=2)
    endif()
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Hidden visibility alone still lets standard-library symbols through; the
# version script closes the export list to the documented names.
function(morvane_export_only target map_file)
    if(NOT WIN32)
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map_file}" "LINKER:--no-undefined")
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map_file})
    endif()
    if(WIN32)
        # morvane.dll / quenrith.dll, needing no runtime DLL of the toolchain.
        set_target_properties(${target} PROPERTIES PREFIX "")
        if(MINGW)
            target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
        endif()
    endif()
endfunction()
