# Reads back from a normlist binary, ELF, PE or Mach-O, what the hardened
# build promises:
#   ELF      position-independent, no text relocations (TEXTREL), RELRO made
#            read-only at start (BIND_NOW), a stack that is not executable, a
#            stack canary checked in the tool's own code and, with FORTIFY,
#            calls to FORTIFY's checked functions from it; static-pie, when
#            STATIC_PIE says it was linked so, with no dynamic loader
#   ELF for Linux on x86 or aarch64
#            the marks of .note.gnu.property, IBT and SHSTK on x86, BTI and
#            PAC on aarch64, in the binary; or, where the link dropped one,
#            in each of the tool's own objects, and missing from some object
#            of the libraries that the link map names
#   PE       ASLR with 64-bit entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA), DEP
#            (NX_COMPAT) and a stack canary checked in the tool's code
#   Mach-O   position-independent (MH_PIE) and a stack canary import
#   all      every source of the tool, app/*.cpp and listing/*.cpp, compiled
#            with -fstack-protector-strong or -all and, but for Mach-O, with
#            -fstack-clash-protection, as the compile commands of the
#            binary's build folder (compile_commands.json) say: a canary
#            anywhere in the binary does not show that each function with a
#            buffer on its stack has one, and stack clash probes leave no mark;
#            a compiler that takes the flag and makes no probes, as a large
#            frame compiled both ways shows, is said to make none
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

# Each of the tool's sources as its build folder compiled it, and the object
# file it made. Of each family of flags, the last on the command line is the
# one that counts. clang takes no stack clash flag for macOS.
file(READ ${TOOL} magic LIMIT 4 HEX)
get_filename_component(build_dir ${TOOL} DIRECTORY)
set(commands_file ${build_dir}/compile_commands.json)
if(NOT EXISTS ${commands_file})
    message(FATAL_ERROR "no ${commands_file}: the check reads how each of the tool's sources was compiled from "
        "the compile commands of the folder it was built in (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()
function(last_flag out command pattern)
    string(REGEX MATCHALL " ${pattern}" flags " ${command}")
    set(flag "none")
    if(flags)
        list(GET flags -1 flag)
        string(STRIP "${flag}" flag)
    endif()
    set(${out} "${flag}" PARENT_SCOPE)
endfunction()
file(READ ${commands_file} commands)
string(JSON entries LENGTH "${commands}")
math(EXPR last_entry "${entries} - 1")
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/listing/*.cpp)
set(objects)
set(no_protector)
set(no_clash)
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
        string(JSON directory GET "${commands}" ${i} directory)
        string(REGEX MATCH " -o ([^ ]+)" object " ${command}")
        get_filename_component(object "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR "${directory}")
        list(APPEND objects "${object}")
        last_flag(flag "${command}" "-f(no-)?stack-protector[-a-z]*")
        if(NOT flag MATCHES "^-fstack-protector-(strong|all)$")
            list(APPEND no_protector "${source} (${flag})")
        endif()
        last_flag(flag "${command}" "-f(no-)?stack-clash-protection")
        if(NOT flag STREQUAL "-fstack-clash-protection")
            list(APPEND no_clash "${source} (${flag})")
        endif()
    endforeach()
    if(NOT seen)
        list(APPEND no_protector "${source} (no compile command)")
        list(APPEND no_clash "${source} (no compile command)")
    endif()
endforeach()
list(LENGTH sources count)
function(want_in_all what flags)
    if(what)
        list(JOIN what ", " what)
        set(missing ${missing} "${flags} in every source's compile command: not in ${what}" PARENT_SCOPE)
    else()
        set(found ${found} "${flags} in the compile commands of all ${count} sources" PARENT_SCOPE)
    endif()
endfunction()
want_in_all("${no_protector}" "-fstack-protector-strong or -all")
if(magic STREQUAL "cffaedfe")
    list(APPEND found "no -fstack-clash-protection, which clang takes for no macOS target")
else()
    # Debian's GCC for riscv64, 12 and 14 alike, makes the same code of a
    # 200 KB frame with the flag as without it.
    string(REGEX MATCH "^[^ ]+" compiler "${command}")
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/clash_probe.cpp)
    file(WRITE ${probe} "void use(char*);\nvoid probe() { char frame[200000]; use(frame); }\n")
    execute_process(COMMAND ${compiler} -O2 -S -o - ${probe}
        OUTPUT_VARIABLE without RESULT_VARIABLE failed_without ERROR_QUIET)
    execute_process(COMMAND ${compiler} -O2 -S -o - -fstack-clash-protection ${probe}
        OUTPUT_VARIABLE with RESULT_VARIABLE failed_with ERROR_QUIET)
    if(NOT failed_with AND NOT failed_without AND with STREQUAL without)
        string(CONCAT none "no stack clash protection: ${compiler} takes "
            "-fstack-clash-protection and makes no probes")
        list(APPEND found "${none}")
    else()
        want_in_all("${no_clash}" "-fstack-clash-protection")
    endif()
endif()

# The files of a `llvm-readobj --notes` listing whose GNU property note
# holds feature, under label ("x86 feature", "aarch64 feature").
function(files_marked out notes label feature)
    string(REGEX MATCHALL "File: [^\n]*|${label}: [^\n]*" lines "${notes}")
    set(marked)
    foreach(line IN LISTS lines)
        if(line MATCHES "^File: (.*)$")
            set(file "${CMAKE_MATCH_1}")
        elseif(line MATCHES "[ ,]${feature}(,|$)")
            list(APPEND marked "${file}")
        endif()
    endforeach()
    set(${out} "${marked}" PARENT_SCOPE)
endfunction()

# What the link map says went into the binary: the archive members and the
# object files, as paths from the build folder or absolute; and the notes of
# all of them.
macro(read_linked)
    set(map_file ${build_dir}/normlist.map)
    if(NOT EXISTS ${map_file})
        message(FATAL_ERROR "no ${map_file}: the check reads from the link map which objects took a mark away")
    endif()
    file(READ ${map_file} map)
    # The map opens with the archive members, one a line, each followed by
    # what needed it, indented.
    string(FIND "${map}" "\n\n" start)
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${map}" ${start} -1 members)
    string(FIND "${members}" "\n\n" end)
    string(SUBSTRING "${members}" 0 ${end} members)
    string(REGEX MATCHALL "\n[^ \n][^\n]*\\.a\\([^()\n]+\\)" members "${members}")
    string(REGEX MATCHALL "\nLOAD [^\n]*" loaded "${map}")
    list(FILTER loaded INCLUDE REGEX "\\.o$")
    set(linked)
    set(linked_inputs)
    foreach(line IN LISTS members loaded)
        string(REGEX REPLACE "^\n(LOAD )?" "" input "${line}")
        list(APPEND linked "${input}")
        string(REGEX REPLACE "\\([^()]*\\)$" "" input "${input}")
        list(APPEND linked_inputs "${input}")
    endforeach()
    set(inputs ${linked_inputs})
    list(REMOVE_DUPLICATES inputs)
    execute_process(COMMAND ${READOBJ} --notes ${inputs} WORKING_DIRECTORY ${build_dir}
        OUTPUT_VARIABLE linked_notes COMMAND_ERROR_IS_FATAL ANY)
endmacro()

# How many of the items after item are item.
function(count out item)
    set(rest ${ARGN})
    list(REMOVE_ITEM rest "${item}")
    list(LENGTH ARGN all)
    list(LENGTH rest others)
    math(EXPR n "${all} - ${others}")
    set(${out} ${n} PARENT_SCOPE)
endfunction()

# The marks of .note.gnu.property that compiler_flag makes, features under
# label. Each of the tool's objects must have them, and so must the binary
# (its notes are in elf_notes), unless objects of the libraries it links lack
# them: then the link map and those objects' notes say which.
function(want_marks label compiler_flag)
    # A source without a compile command is missing already.
    if(NOT objects)
        return()
    endif()
    run(object_notes ${READOBJ} --notes ${objects})
    set(in_binary)
    set(lost)
    foreach(feature IN LISTS ARGN)
        files_marked(marked "${object_notes}" "${label}" ${feature})
        set(unmarked ${objects})
        if(marked)
            list(REMOVE_ITEM unmarked ${marked})
        endif()
        files_marked(marked "${elf_notes}" "${label}" ${feature})
        if(unmarked)
            list(TRANSFORM unmarked REPLACE ".*/" "")
            list(JOIN unmarked ", " unmarked)
            list(APPEND missing "${feature} (${compiler_flag}) in each of the tool's objects: not in ${unmarked}")
            continue()
        elseif(marked)
            list(APPEND in_binary ${feature})
            continue()
        endif()
        if(NOT DEFINED linked_notes)
            read_linked()
        endif()
        files_marked(marked "${linked_notes}" "${label}" ${feature})
        set(unmarked ${linked})
        if(marked)
            list(REMOVE_ITEM unmarked ${marked})
        endif()
        # Each file that lacks the mark by name, and an archive with how many
        # of its linked members lack it.
        set(lacking_inputs)
        foreach(item IN LISTS unmarked)
            string(REGEX REPLACE "\\([^()]*\\)$" "" item "${item}")
            list(APPEND lacking_inputs "${item}")
        endforeach()
        set(names)
        foreach(input IN LISTS inputs)
            count(lacking "${input}" ${lacking_inputs})
            get_filename_component(name "${input}" NAME)
            if(lacking EQUAL 0)
                continue()
            elseif(input MATCHES "\\.a$")
                count(members "${input}" ${linked_inputs})
                list(APPEND names "${name} (${lacking} of its ${members} linked members)")
            else()
                list(APPEND names "${name}")
            endif()
        endforeach()
        if(NOT names)
            list(APPEND missing "${feature} in the binary, though every object that the link map names has it")
            continue()
        endif()
        list(JOIN names ", " names)
        list(APPEND lost "${names}")
        list(APPEND lost_${feature} "${names}")
    endforeach()
    if(in_binary)
        list(JOIN in_binary " and " in_binary)
        list(APPEND found "${in_binary} in .note.gnu.property")
    endif()
    # The features that the same files took away, said once.
    list(REMOVE_DUPLICATES lost)
    foreach(names IN LISTS lost)
        set(features)
        foreach(feature IN LISTS ARGN)
            if(lost_${feature} STREQUAL names)
                list(APPEND features ${feature})
            endif()
        endforeach()
        list(JOIN features " and " features)
        list(APPEND found "${features} in the tool's objects, which the link drops for want of them in ${names}")
    endforeach()
    set(found ${found} PARENT_SCOPE)
    set(missing ${missing} PARENT_SCOPE)
endfunction()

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
    # glibc's start-up files tag every binary they link with its system.
    run(elf_notes ${READOBJ} --notes ${TOOL})
    if(elf_notes MATCHES "\n *OS: Linux\n")
        if(elf MATCHES "\n *Machine: +(Advanced Micro Devices X86-64|Intel 80386)\n")
            want_marks("x86 feature" -fcf-protection IBT SHSTK)
        elseif(elf MATCHES "\n *Machine: +AArch64\n")
            want_marks("aarch64 feature" -mbranch-protection BTI PAC)
        endif()
    endif()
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
