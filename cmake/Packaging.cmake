# The Windows release: one ZIP per architecture with the two DLLs, the script
# authors' command reference and the licence.
#   cmake --build --preset win32 --target package   ->  build/win32/morvane-<version>-win32.zip
if(NOT WIN32)
    return()
endif()

# The import libraries are for linking against the DLLs, which no host does.
install(TARGETS morvane quenrith
    RUNTIME DESTINATION . COMPONENT plugins
    LIBRARY DESTINATION . COMPONENT plugins
    ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT plugins)

# The reference, the preview tool's guide it links to (its pictures show
# every blend mode), and the pictures both show; without the reference, the
# README, whose first section lists the commands.
set(MORVANE_PACKAGED_DOCS "")
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/commands.md)
    foreach(page commands.md preview.md)
        install(FILES ${PROJECT_SOURCE_DIR}/docs/${page} DESTINATION docs COMPONENT plugins)
        list(APPEND MORVANE_PACKAGED_DOCS docs/${page})
        file(READ ${PROJECT_SOURCE_DIR}/docs/${page} page_text)
        string(REGEX MATCHALL "images/[A-Za-z0-9_.-]+\\.png" pictures "${page_text}")
        foreach(picture IN LISTS pictures)
            if(NOT docs/${picture} IN_LIST MORVANE_PACKAGED_DOCS)
                install(FILES ${PROJECT_SOURCE_DIR}/docs/${picture} DESTINATION docs/images COMPONENT plugins)
                list(APPEND MORVANE_PACKAGED_DOCS docs/${picture})
            endif()
        endforeach()
    endforeach()
else()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT plugins)
    set(MORVANE_PACKAGED_DOCS README.md)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "The morvane developers")
set(MORVANE_PACKAGE_NAME morvane-${PROJECT_VERSION}-${MORVANE_WINDOWS_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${MORVANE_PACKAGE_NAME})
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL plugins)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)

# The package holds exactly what a user needs.
if(MORVANE_BUILD_TESTS)
    enable_testing()
    set(expected morvane.dll quenrith.dll LICENSE.txt ${MORVANE_PACKAGED_DOCS})
    string(REPLACE ";" "," expected "${expected}")
    add_test(NAME package_contents
        COMMAND ${CMAKE_COMMAND}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DWORK=${CMAKE_BINARY_DIR}/package-test
            -DTOP=${MORVANE_PACKAGE_NAME}
            -DEXPECTED=${expected}
            -DMORVANE_DLL=$<TARGET_FILE:morvane>
            -DQUENRITH_DLL=$<TARGET_FILE:quenrith>
            -P ${PROJECT_SOURCE_DIR}/tests/package/check_package.cmake)
endif()
