# Puts the page together as one file: playground.html with its style sheet,
# the modules (each a script defining its factory) and the page script in
# place of their markers, and the help (HTML, or HELP_MISSING's reason that
# there is none) where the page has <!--==HELP==-->.
#   cmake -DSOURCE=page-folder -DMODULES=a.js;b.js -DHELP=help.html|-DHELP_MISSING=why
#         -DOUTPUT=playground.html -DROOT=source-tree -DVERSION=x.y.z -P assemble.cmake
# The page carries the version and the identity of the sources it was built
# from (cmake/PlaygroundSources.cmake), which the Windows package checks.
cmake_policy(VERSION 3.25)
file(READ ${SOURCE}/playground.html page)
file(READ ${SOURCE}/playground.css style)
file(READ ${SOURCE}/playground.js script)
set(modules "")
foreach(module ${MODULES})
    file(READ ${module} code)
    string(APPEND modules "${code}\n")
endforeach()
foreach(part style modules script)
    string(FIND "${${part}}" "</script" closing)
    string(FIND "${${part}}" "</style" closing_style)
    if(NOT closing EQUAL -1 OR NOT closing_style EQUAL -1)
        message(FATAL_ERROR "the ${part} holds a closing tag, which would end its element early")
    endif()
endforeach()
foreach(marker STYLE MODULES SCRIPT)
    string(FIND "${page}" "/*==${marker}==*/" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "playground.html has no /*==${marker}==*/")
    endif()
endforeach()
# Before the scripts go in, so that no text of theirs is taken for the marker.
if(HELP)
    file(READ ${HELP} help)
else()
    set(help "<p class=\"help-missing\">The help is missing from this page: ${HELP_MISSING}. The scene language is
described in docs/scene-language.md.</p>")
endif()
string(REPLACE "<!--==HELP==-->" "${help}" page "${page}")
string(REPLACE "/*==STYLE==*/" "${style}" page "${page}")
string(REPLACE "/*==MODULES==*/" "${modules}" page "${page}")
string(REPLACE "/*==SCRIPT==*/" "${script}" page "${page}")
# ---- The build stamp ----
include(${ROOT}/cmake/PlaygroundSources.cmake)
morvane_playground_stamp(${ROOT} ${VERSION} stamp)
string(FIND "${page}" "<head>\n" head)
if(head EQUAL -1)
    message(FATAL_ERROR "playground.html has no <head> line for the build stamp")
endif()
string(REPLACE "<head>\n" "<head>\n<meta name=\"morvane-build\" content=\"${stamp}\">\n" page "${page}")

file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
