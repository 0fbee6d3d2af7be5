# Checks in the binary itself what the hardened build promises: a
# position-independent executable, RELRO made read-only at start (BIND_NOW),
# a stack that is not executable, code that checks a stack canary and, for
# static-pie, no dynamic loader.
# cmake -DTOOL=... -DREADELF=... -DOBJDUMP=... -DSTATIC_PIE=ON|OFF -P check_hardening.cmake
execute_process(COMMAND ${READELF} -h -l -d -W ${TOOL} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
# prepare_process takes the address of a local, so the strong stack
# protector must guard it.
execute_process(COMMAND ${OBJDUMP} -d ${TOOL} OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
string(FIND "${code}" "<_ZN8platform15prepare_processEv>:\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${TOOL} has no platform::prepare_process")
endif()
string(SUBSTRING "${code}" ${start} -1 code)
string(FIND "${code}" "\n\n" end)
string(SUBSTRING "${code}" 0 ${end} code)

set(missing)
foreach(want "Type: +DYN " "GNU_RELRO" "\\(FLAGS\\) +BIND_NOW" "GNU_STACK[^\n]* RW +0x")
    if(NOT elf MATCHES "${want}")
        list(APPEND missing "${want}")
    endif()
endforeach()
if(STATIC_PIE AND elf MATCHES "INTERP")
    list(APPEND missing "no INTERP")
endif()
# llvm-objdump leaves calls through the PLT unnamed; the canary's load from
# the thread block (x86-64, i386) shows there too.
if(NOT code MATCHES "__stack_chk_fail|%fs:(0x28|40),|%gs:(0x14|20),")
    list(APPEND missing "a stack canary check in platform::prepare_process")
endif()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${TOOL} lacks\n  ${missing}\nreadelf:\n${elf}\nprepare_process:\n${code}")
endif()
