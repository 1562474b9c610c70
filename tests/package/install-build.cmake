# install_build(<build dir> <prefix>): installs the build tree into the
# prefix, and fails the script with the install's output if that fails.
function(install_build build_dir prefix)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build_dir} --prefix ${prefix}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "installing ${build_dir} failed:\n${output}")
    endif()
endfunction()
