# The Windows package's reading of a Markdown page of the source: the page
# speaks of the source tree (the Linux tool, its guide, other folders), the
# package holds only what it holds, so a page marks what differs with HTML
# comments, which the source's readers never see:
#   <!--source-->TEXT<!--/source-->   TEXT is left out of the package
#   <!--package TEXT-->               TEXT is in the package only (after a space or
#                                     a line end)
# morvane_package_markdown(TEXT OUT): TEXT as the package reads it.
# morvane_package_cmark(MARKDOWN OUT cmark-options...): MARKDOWN rendered by
# cmark-gfm (CMARK), through a temporary file beside OUTPUT.

# Each OPEN ... CLOSE span of `text` replaced by what it holds when `keep`,
# or by nothing.
function(morvane_unwrap_spans text open close keep out)
    string(LENGTH "${open}" open_length)
    string(LENGTH "${close}" close_length)
    while(TRUE)
        string(FIND "${text}" "${open}" start)
        if(start EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${text}" 0 ${start} before)
        math(EXPR inner_start "${start} + ${open_length}")
        string(SUBSTRING "${text}" ${inner_start} -1 rest)
        string(FIND "${rest}" "${close}" stop)
        if(stop EQUAL -1)
            message(FATAL_ERROR "a ${open} without its ${close}")
        endif()
        set(inner "")
        if(keep)
            string(SUBSTRING "${rest}" 0 ${stop} inner)
            if(NOT inner MATCHES "^[ \n]")
                message(FATAL_ERROR "${open} must be followed by a space or a line end")
            endif()
            string(SUBSTRING "${inner}" 1 -1 inner)
        endif()
        math(EXPR after_start "${stop} + ${close_length}")
        string(SUBSTRING "${rest}" ${after_start} -1 after)
        set(text "${before}${inner}${after}")
    endwhile()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(morvane_package_markdown text out)
    morvane_unwrap_spans("${text}" "<!--source-->" "<!--/source-->" FALSE text)
    morvane_unwrap_spans("${text}" "<!--package" "-->" TRUE text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(morvane_package_cmark markdown out)
    file(WRITE ${OUTPUT}.md "${markdown}")
    execute_process(COMMAND ${CMARK} ${ARGN} ${OUTPUT}.md
        RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE errors)
    file(REMOVE ${OUTPUT}.md)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CMARK} failed on ${INPUT} (${status}): ${errors}")
    endif()
    set(${out} "${rendered}" PARENT_SCOPE)
endfunction()
