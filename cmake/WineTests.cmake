# Windows test programs run under Wine: ctest and the test discovery start
# them through CMAKE_CROSSCOMPILING_EMULATOR, in a Wine prefix of the build
# folder's own (32- or 64-bit as the build), created once here.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING) OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()
find_program(MORVANE_WINE wine)
if(NOT MORVANE_WINE)
    message(WARNING "wine not found: the Windows tests are built but cannot run")
    return()
endif()

set(MORVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${MORVANE_WINE_PREFIX} WINEARCH=${MORVANE_WINDOWS_ARCH} WINEDEBUG=-all)
if(NOT EXISTS ${MORVANE_WINE_PREFIX}/system.reg)
    message(STATUS "Creating the ${MORVANE_WINDOWS_ARCH} Wine prefix ${MORVANE_WINE_PREFIX}")
    # Without its .NET and HTML engines: nothing here needs them, and their
    # installers would ask for a display.
    execute_process(COMMAND env ${wine_env} WINEDLLOVERRIDES=mscoree,mshtml= wineboot -i
                    RESULT_VARIABLE wine_status OUTPUT_QUIET ERROR_QUIET)
    if(NOT wine_status EQUAL 0 OR NOT EXISTS ${MORVANE_WINE_PREFIX}/system.reg)
        message(FATAL_ERROR "wineboot -i failed (${wine_status}) for ${MORVANE_WINE_PREFIX}")
    endif()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_env} ${MORVANE_WINE})
