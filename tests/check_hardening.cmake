# Reads back from a normlist binary what the hardened build promises: a
# position-independent executable, RELRO made read-only at start (BIND_NOW),
# a stack that is not executable, and a stack canary checked in the tool's
# own code. The binary is TOOL, or NORMLIST_TEST_BINARY from the environment
# (relative to SOURCE_DIR), built for any processor. STATIC_PIE says that TOOL
# was linked static-pie, so it must have no dynamic loader.
# cmake -DTOOL=... -DSOURCE_DIR=... -DREADOBJ=llvm-readobj -DOBJDUMP=llvm-objdump [-DSTATIC_PIE=ON] -P check_hardening.cmake
if(NOT "$ENV{NORMLIST_TEST_BINARY}" STREQUAL "")
    get_filename_component(TOOL "$ENV{NORMLIST_TEST_BINARY}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
    set(STATIC_PIE OFF)
endif()
if(NOT READOBJ OR NOT OBJDUMP)
    message("skipped: reading ${TOOL} takes llvm-readobj and llvm-objdump (Debian's package llvm)")
    return()
endif()

file(READ ${TOOL} magic LIMIT 4 HEX)
if(NOT magic STREQUAL "7f454c46")
    message("skipped: ${TOOL} is not an ELF binary")
    return()
endif()

function(run out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The tool's own code: main and the functions with C++ names, which the C
# library linked into a static binary does not have.
function(own_functions out)
    run(symbols ${OBJDUMP} --syms ${TOOL})
    string(REGEX MATCHALL "[ \t]F [^\n]*[ \t](main|_Z[^\n]*)\n" lines "${symbols}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*[ \t]" "" name "${line}")
        string(STRIP "${name}" name)
        if(NOT name MATCHES "^_ZN?K?(St|9__gnu_cxx|10__cxxabiv1)")
            list(APPEND names ${name})
        endif()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${TOOL} has no symbols to find the tool's code by; test a binary that is not stripped")
    endif()
    list(JOIN names "," names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

set(missing)
function(want what text pattern)
    if(NOT text MATCHES "${pattern}")
        set(missing ${missing} "${what}" PARENT_SCOPE)
    endif()
endfunction()

run(elf ${READOBJ} --elf-output-style=GNU --file-headers --program-headers --dynamic-table --dyn-syms -W ${TOOL})
want("a position-independent executable" "${elf}" "Type: +DYN ")
want("RELRO" "${elf}" "GNU_RELRO")
want("BIND_NOW" "${elf}" "\\(FLAGS\\) +BIND_NOW|\\(FLAGS_1\\) [^\n]*NOW")
want("a stack that is not executable" "${elf}" "GNU_STACK[^\n]* RW +0x")
if(elf MATCHES "INTERP")
    set(link "dynamic")
    if(STATIC_PIE)
        list(APPEND missing "no dynamic loader (it was linked static-pie)")
    endif()
    # All of a dynamic binary's code is the tool's; what it calls in the C
    # library it imports.
    want("a stack canary check" "${elf}" " UND __stack_chk_fail")
else()
    set(link "static")
    own_functions(names)
    run(code ${OBJDUMP} -d --no-show-raw-insn --disassemble-symbols=${names} ${TOOL})
    want("a stack canary check in the tool's code" "${code}" "<__stack_chk_fail")
endif()

if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${TOOL} lacks\n  ${missing}")
endif()
message("${TOOL}: ${link} ELF, position-independent, RELRO, BIND_NOW, stack not executable, stack canary")
