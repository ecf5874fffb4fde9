# Renders one Markdown page of docs/ as a standalone HTML page for the
# Windows package:
#   cmake -DCMARK=cmark-gfm -DINPUT=page.md -DOUTPUT=page.html
#         -DPAGES=commands,cookbook -DVERSION=x.y.z -P render_page.cmake
# The page is read as the package reads it (package_markdown.cmake), its
# scenes naming their pictures as the playground takes them, by file name
# (the package holds them in docs/art/).  Headings get the ids that the
# pages' #links use; links to the other shipped pages (PAGES) lead to their
# .html; links to pages the package does not hold become plain text.
# Pictures are shown at twice their size, pixels kept sharp, as the engine's
# sprites are small.  For a part of another page (the playground's help):
# -DFRAGMENT=ON writes the body alone, -DID_PREFIX=help- keeps its ids apart
# from the page's own, -DLINK_PREFIX=docs/ is where PAGES lie.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_markdown.cmake)
file(READ ${INPUT} markdown)
morvane_package_markdown("${markdown}" markdown)
string(REPLACE " file art/" " file " markdown "${markdown}")
morvane_package_cmark("${markdown}" body --to html -e table -e strikethrough -e autolink)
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
# A page placed above LINK_PREFIX (the playground's help) finds what the
# docs link one folder up beside itself.
if(LINK_PREFIX)
    string(REPLACE "<a href=\"../" "<a href=\"" body "${body}")
endif()
foreach(page IN LISTS pages)
    string(REPLACE "<a href=\"${page}.md" "<a href=\"${LINK_PREFIX}${page}.html" body "${body}")
    string(REPLACE ">${page}.md</a>" ">${page}.html</a>" body "${body}")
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

# Each picture's width, doubled, from its PNG header.
get_filename_component(docs_dir ${INPUT} DIRECTORY)
string(REGEX MATCHALL "<img src=\"[^\"]+\"" images "${body}")
list(REMOVE_DUPLICATES images)
foreach(image IN LISTS images)
    string(REGEX REPLACE "^<img src=\"([^\"]+)\"$" "\\1" picture "${image}")
    if(NOT EXISTS ${docs_dir}/${picture})
        message(FATAL_ERROR "${INPUT} shows ${picture}, which is not there")
    endif()
    file(READ ${docs_dir}/${picture} width_hex OFFSET 16 LIMIT 4 HEX)
    math(EXPR width "0x${width_hex} * 2")
    string(REPLACE "${image}" "${image} width=\"${width}\"" body "${body}")
endforeach()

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
img { max-width: 100%; height: auto; image-rendering: pixelated; }
</style>
</head>
<body>
${body}<hr>
<p>morvane ${VERSION}</p>
</body>
</html>
")
