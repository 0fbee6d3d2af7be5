# The manual as plain text for Windows: groff's ASCII output without the
# overstrikes and escape sequences that bold and underline a terminal's
# text, without hyphenation (HY=0), which a file read in an editor does not
# want, with Windows' line ends.
# cmake -DGROFF=groff -DPAGE=man/normlist.1 -DOUT=normlist.txt -P man_text.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${GROFF} -t -man -Tascii -P-cbou -rHY=0 ${PAGE}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors COMMAND_ERROR_IS_FATAL ANY)
if(NOT errors STREQUAL "" OR NOT text MATCHES "^[ -~\n]*$")
    message(FATAL_ERROR "groff rendered ${PAGE} with more than plain text:\n${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
