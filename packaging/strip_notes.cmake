# Run by CPack on the staged files before it packs them: the programs lose the .comment and
# .note sections (the compilers' version strings), as dh_strip leaves Debian's own programs.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "objcopy could not strip ${program}")
    endif()
endforeach()
