# assemble.cmake on a small page: the help goes where the page's marker is
# and nowhere else, a reason stands in for missing help, and a script that
# would end its element early is refused.
#   cmake -DASSEMBLE=assemble.cmake -DWORK=folder -P check_assemble.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${ASSEMBLE}/../.. ABSOLUTE)
file(WRITE ${WORK}/page/playground.html
    "<head>\n<style>/*==STYLE==*/</style><div id=\"help\"><!--==HELP==--></div><script>/*==MODULES==*/\n/*==SCRIPT==*/</script>")
file(WRITE ${WORK}/page/playground.css "p{}")
file(WRITE ${WORK}/page/playground.js "const marker = '<!--==HELP==-->';")
file(WRITE ${WORK}/a.js "var morvanePlaygroundSimd;")
file(WRITE ${WORK}/b.js "var morvanePlaygroundScalar;")
file(WRITE ${WORK}/help.html "<h1 id=\"help-scenes\">Scenes</h1><p>a; b</p>")

function(assemble output)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/page "-DMODULES=${WORK}/a.js;${WORK}/b.js" ${ARGN}
        -DOUTPUT=${output} -DROOT=${root} -DVERSION=9.8.7 -P ${ASSEMBLE} RESULT_VARIABLE status ERROR_VARIABLE errors)
    set(status ${status} PARENT_SCOPE)
    set(errors "${errors}" PARENT_SCOPE)
endfunction()

function(expect text part)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "'${part}' is not in:\n${text}")
    endif()
endfunction()

assemble(${WORK}/with.html -DHELP=${WORK}/help.html)
file(READ ${WORK}/with.html page)
expect("${page}" "<div id=\"help\"><h1 id=\"help-scenes\">Scenes</h1><p>a; b</p></div>")
expect("${page}" "const marker = '<!--==HELP==-->';")
expect("${page}" "var morvanePlaygroundSimd;\nvar morvanePlaygroundScalar;")
expect("${page}" "<head>\n<meta name=\"morvane-build\" content=\"9.8.7 sources ")

assemble(${WORK}/without.html "-DHELP_MISSING=cmark-gfm was not found")
file(READ ${WORK}/without.html page)
expect("${page}" "<div id=\"help\"><p class=\"help-missing\">The help is missing from this page: cmark-gfm was not found.")

file(WRITE ${WORK}/page/playground.js "document.write('</script>');")
assemble(${WORK}/refused.html -DHELP=${WORK}/help.html)
if(status EQUAL 0 OR EXISTS ${WORK}/refused.html)
    message(FATAL_ERROR "a script holding </script> was put in the page")
endif()
expect("${errors}" "the script holds a closing tag")
