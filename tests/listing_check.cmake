# check_listing(TOOL TABLE EXPECTED): running TOOL on TABLE ends with status
# 0, writes exactly the contents of the file EXPECTED and nothing on stderr.
function(check_listing tool table expected)
    execute_process(COMMAND ${tool} ${table}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(READ ${expected} want)
    if(NOT status STREQUAL "0" OR NOT out STREQUAL want OR NOT err STREQUAL "")
        message(FATAL_ERROR "${tool} ${table}: status ${status}, want 0\n"
            "stdout:\n${out}\nwant (${expected}):\n${want}\nstderr:\n${err}")
    endif()
endfunction()
