# Renders one Markdown page of docs/ as a standalone HTML page for the
# Windows package:
#   cmake -DCMARK=cmark-gfm -DINPUT=page.md -DOUTPUT=page.html
#         -DPAGES=commands,cookbook -DVERSION=x.y.z -P render_page.cmake
# Headings get the ids that the pages' #links use; links to the other
# shipped pages (PAGES) lead to their .html; links to pages the package does
# not hold become plain text.  For a part of another page (the playground's
# help): -DFRAGMENT=ON writes the body alone, -DID_PREFIX=help- keeps its
# ids apart from the page's own, -DLINK_PREFIX=docs/ is where PAGES lie.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMARK} --to html -e table -e strikethrough -e autolink ${INPUT}
    RESULT_VARIABLE status OUTPUT_VARIABLE body ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMARK} failed on ${INPUT} (${status}): ${errors}")
endif()
# Lists below must not split the page at its entities' semicolons.
string(REPLACE ";" "<<semicolon>>" body "${body}")

# Heading ids as the source's own links spell them: lower case, punctuation
# dropped, spaces as hyphens.
string(REGEX MATCHALL "<h[1-6]>[^\n]*</h[1-6]>" headings "${body}")
set(ids "")
set(title "")
foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^<h([1-6])>(.*)</h[1-6]>$" "\\1" level "${heading}")
    string(REGEX REPLACE "^<h[1-6]>(.*)</h[1-6]>$" "\\1" inner "${heading}")
    string(REGEX REPLACE "<[^>]*>" "" text "${inner}")
    string(REGEX REPLACE "&[a-z]+<<semicolon>>" "" slug "${text}")
    string(TOLOWER "${slug}" slug)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
    string(REPLACE " " "-" slug "${slug}")
    if(slug IN_LIST ids)
        message(FATAL_ERROR "${INPUT}: two headings give the id '${slug}'; links to them would be ambiguous")
    endif()
    list(APPEND ids "${slug}")
    if(NOT title)
        set(title "${text}")
    endif()
    string(REPLACE "${heading}" "<h${level} id=\"${ID_PREFIX}${slug}\">${inner}</h${level}>" body "${body}")
endforeach()
if(ID_PREFIX)
    string(REPLACE "<a href=\"#" "<a href=\"#${ID_PREFIX}" body "${body}")
endif()

string(REPLACE "," ";" pages "${PAGES}")
foreach(page IN LISTS pages)
    string(REPLACE "<a href=\"${page}.md" "<a href=\"${LINK_PREFIX}${page}.html" body "${body}")
endforeach()
while(TRUE)
    string(REGEX MATCH "<a href=\"[^\":]*\\.md[^\"]*\">" opening "${body}")
    if(NOT opening)
        break()
    endif()
    string(FIND "${body}" "${opening}" start)
    string(LENGTH "${opening}" opening_length)
    math(EXPR text_start "${start} + ${opening_length}")
    string(SUBSTRING "${body}" ${text_start} -1 after)
    string(FIND "${after}" "</a>" text_length)
    string(SUBSTRING "${after}" 0 ${text_length} text)
    math(EXPR rest_start "${text_length} + 4")
    string(SUBSTRING "${after}" ${rest_start} -1 rest)
    string(SUBSTRING "${body}" 0 ${start} before)
    set(body "${before}${text}${rest}")
endwhile()
string(REPLACE "<<semicolon>>" ";" body "${body}")
string(REPLACE "<<semicolon>>" ";" title "${title}")
if(FRAGMENT)
    file(WRITE ${OUTPUT} "${body}")
    return()
endif()

file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"generator\" content=\"morvane ${VERSION}\">
<title>${title} (morvane ${VERSION})</title>
<style>
body { font-family: Segoe UI, Helvetica, Arial, sans-serif; line-height: 1.45; max-width: 60em; margin: 2em auto; padding: 0 1em; color: #1f2328; }
code, pre { font-family: Consolas, Menlo, monospace; font-size: 0.92em; }
code { background: #eff1f3; padding: 0.1em 0.3em; border-radius: 3px; }
pre { background: #f6f8fa; padding: 0.8em; overflow: auto; border-radius: 4px; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #d0d7de; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
img { max-width: 100%; image-rendering: pixelated; }
</style>
</head>
<body>
${body}<hr>
<p>morvane ${VERSION}</p>
</body>
</html>
")
