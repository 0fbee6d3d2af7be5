# Reads back from a normlist binary, ELF, PE or Mach-O, what the hardened
# build promises:
#   ELF      position-independent, no text relocations (TEXTREL), RELRO made
#            read-only at start (BIND_NOW), a stack that is not executable, a
#            stack canary checked in the tool's own code and, with FORTIFY,
#            calls to FORTIFY's checked functions from it; static-pie, when
#            STATIC_PIE says it was linked so, with no dynamic loader
#   PE       ASLR with 64-bit entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA), DEP
#            (NX_COMPAT) and a stack canary checked in the tool's code
#   Mach-O   position-independent (MH_PIE) and a stack canary import
#   all      every source of the tool, app/*.cpp and listing/*.cpp, compiled
#            with -fstack-protector-strong or -all, as the compile commands
#            of the binary's build folder (compile_commands.json) say: a
#            canary anywhere in the binary does not show that each function
#            with a buffer on its stack has one
# The binary is TOOL, or NORMLIST_TEST_BINARY from the environment (relative
# to SOURCE_DIR), built for any processor; such a binary is held to what the
# release build promises.
# cmake -DTOOL=... -DSOURCE_DIR=... -DREADOBJ=llvm-readobj -DOBJDUMP=llvm-objdump
#       [-DSTATIC_PIE=ON] [-DFORTIFY=ON] -P check_hardening.cmake
if(NOT "$ENV{NORMLIST_TEST_BINARY}" STREQUAL "")
    get_filename_component(TOOL "$ENV{NORMLIST_TEST_BINARY}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
    set(STATIC_PIE OFF)
    set(FORTIFY ON)
endif()

function(run out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(found)
set(missing)
function(want what text pattern)
    if(text MATCHES "${pattern}")
        set(found ${found} "${what}" PARENT_SCOPE)
    else()
        set(missing ${missing} "${what}" PARENT_SCOPE)
    endif()
endfunction()

run(symbols ${OBJDUMP} --syms ${TOOL})
# What the binary takes from a shared library. Mach-O names carry a leading
# underscore; ELF ones may carry a version after an @.
macro(want_import what name)
    want("${what}" "${symbols}" "\\*UND\\*[^\n]*[ \t]_?${name}(@[^\n]*)?\n")
endmacro()

# The tool's own code, disassembled: main and the functions with C++ names,
# which the C library and the runtime linked into a static binary do not
# have.
set(own_code "")
macro(read_own_code)
    # A function is marked F in an ELF symbol table, type 20 in a COFF one.
    string(REGEX MATCHALL "[^\n]*([ \t]F |\\(ty +20\\))[^\n]*[ \t](main|_Z[^\n]*)\n" lines "${symbols}")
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
    list(REMOVE_DUPLICATES names)
    list(JOIN names "," names)
    run(own_code ${OBJDUMP} -d --no-show-raw-insn --disassemble-symbols=${names} ${TOOL})
endmacro()

# A call, in the tool's code, to a function whose name matches pattern: by
# name where the disassembler gives the target's, by the address where it
# gives only that (s390x's branches).
function(want_call what pattern)
    string(REGEX MATCHALL "\n0*[0-9a-f]+ [^\n]*[ \t]F [^\n]*[ \t](${pattern})\n" lines "\n${symbols}")
    set(targets "<(${pattern})[>@+]")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^\n0*([0-9a-f]+) " address "${line}")
        string(APPEND targets "|0x${CMAKE_MATCH_1}\n")
    endforeach()
    want("${what}" "${own_code}" "${targets}")
    set(found ${found} PARENT_SCOPE)
    set(missing ${missing} PARENT_SCOPE)
endfunction()

# Each of the tool's sources as its build folder compiled it: the stack
# protector flag that counts is the last on the command line.
get_filename_component(build_dir ${TOOL} DIRECTORY)
set(commands_file ${build_dir}/compile_commands.json)
if(NOT EXISTS ${commands_file})
    message(FATAL_ERROR "no ${commands_file}: the check reads how each of the tool's sources was compiled from "
        "the compile commands of the folder it was built in (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()
file(READ ${commands_file} commands)
string(JSON entries LENGTH "${commands}")
math(EXPR last_entry "${entries} - 1")
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/listing/*.cpp)
set(weak)
foreach(source IN LISTS sources)
    string(REPLACE "." "\\." pattern "/${source}")
    set(seen OFF)
    foreach(i RANGE ${last_entry})
        string(JSON file GET "${commands}" ${i} file)
        if(NOT file MATCHES "${pattern}$")
            continue()
        endif()
        set(seen ON)
        string(JSON command GET "${commands}" ${i} command)
        string(REGEX MATCHALL " -f(no-)?stack-protector[-a-z]*" flags " ${command}")
        set(flag "no stack protector flag")
        if(flags)
            list(GET flags -1 flag)
            string(STRIP "${flag}" flag)
        endif()
        if(NOT flag MATCHES "^-fstack-protector-(strong|all)$")
            list(APPEND weak "${source} (${flag})")
        endif()
    endforeach()
    if(NOT seen)
        list(APPEND weak "${source} (no compile command)")
    endif()
endforeach()
if(weak)
    list(JOIN weak ", " weak)
    list(APPEND missing "-fstack-protector-strong or -all in every source's compile command: not in ${weak}")
else()
    list(LENGTH sources count)
    list(APPEND found "-fstack-protector-strong or -all in the compile commands of all ${count} sources")
endif()

file(READ ${TOOL} magic LIMIT 4 HEX)
if(magic STREQUAL "7f454c46")
    run(elf ${READOBJ} --elf-output-style=GNU --file-headers --program-headers --dynamic-table -W ${TOOL})
    want("position-independent" "${elf}" "Type: +DYN ")
    # Text that the loader must patch is writable while it does: read-only
    # code no longer.
    if(elf MATCHES "\\(TEXTREL\\)|\\(FLAGS\\)[^\n]* TEXTREL")
        list(APPEND missing "code free of text relocations (it has TEXTREL)")
    else()
        list(APPEND found "no TEXTREL")
    endif()
    want("RELRO" "${elf}" "GNU_RELRO")
    want("BIND_NOW" "${elf}" "\\(FLAGS\\) +BIND_NOW|\\(FLAGS_1\\) [^\n]*NOW")
    want("stack not executable" "${elf}" "GNU_STACK[^\n]* RW +0x")
    if(elf MATCHES "INTERP")
        set(kind "dynamic ELF")
        if(STATIC_PIE)
            list(APPEND missing "no dynamic loader (it was linked static-pie)")
        endif()
        # All of a dynamic binary's code is the tool's; what it calls in the
        # C library it imports.
        want_import("stack canary" "__stack_chk_fail")
        if(FORTIFY)
            want_import("FORTIFY's checked calls" "__[a-z]+_chk")
        endif()
    else()
        set(kind "static ELF")
        read_own_code()
        want_call("stack canary in the tool's code" "__stack_chk_fail(_local)?")
        if(FORTIFY)
            want_call("FORTIFY's checked calls in the tool's code" "__[a-z]+_chk")
        endif()
    endif()
elseif(magic MATCHES "^4d5a")
    set(kind "PE")
    run(pe ${READOBJ} --file-headers ${TOOL})
    foreach(flag DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
        want("${flag}" "${pe}" "IMAGE_DLL_CHARACTERISTICS_${flag} ")
    endforeach()
    read_own_code()
    want_call("stack canary in the tool's code" "__stack_chk_fail")
elseif(magic STREQUAL "cffaedfe")
    set(kind "Mach-O")
    run(macho ${READOBJ} --file-headers ${TOOL})
    want("MH_PIE" "${macho}" "MH_PIE ")
    want_import("stack canary" "__stack_chk_fail")
else()
    message(FATAL_ERROR "${TOOL} is neither ELF nor PE nor 64-bit Mach-O (magic ${magic})")
endif()

if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${TOOL}, ${kind}, lacks\n  ${missing}")
endif()
list(JOIN found ", " found)
message("${TOOL}: ${kind}: ${found}")
