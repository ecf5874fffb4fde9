# Writes one of the package's .txt files: plain text with Windows line ends,
# for Notepad and every other editor there.
#   cmake [-DCMARK=cmark-gfm] -DINPUT=file -DOUTPUT=file.txt -P render_text.cmake
# With CMARK the input is Markdown, read as the package reads it
# (package_markdown.cmake) and rendered as text wrapped at 78 columns, its
# headings underlined.
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} text)
if(CMARK)
    include(${CMAKE_CURRENT_LIST_DIR}/package_markdown.cmake)
    morvane_package_markdown("${text}" text)
    # Plain text has no headings, so each becomes a line of its own,
    # marked to be underlined: = under the first two levels, - under the rest.
    string(REGEX REPLACE "(^|\n)##? ([^\n]*)" "\\1@@heading=@@ \\2" text "${text}")
    string(REGEX REPLACE "(^|\n)###+ ([^\n]*)" "\\1@@heading-@@ \\2" text "${text}")
    morvane_package_cmark("${text}" text --to plaintext --width 78)
    string(REPLACE ";" "<<semicolon>>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(text "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^@@heading(.)@@ (.*)$")
            set(rule "${CMAKE_MATCH_1}")
            set(line "${CMAKE_MATCH_2}")
            string(LENGTH "${line}" length)
            string(REPEAT "${rule}" ${length} underline)
            string(APPEND line "\n${underline}")
        endif()
        string(APPEND text "${line}\n")
    endforeach()
    string(REGEX REPLACE "\n+$" "\n" text "${text}")
    string(REPLACE "<<semicolon>>" ";" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
