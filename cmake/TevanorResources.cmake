# The build tree's resource folder: links to the system's media programs, and to our own
# programs as they are built, under the names the application calls them by.

function(tevanor_link_system_program program name)
    find_program(TEVANOR_PROGRAM_${program} ${program})
    if(TEVANOR_PROGRAM_${program})
        file(CREATE_LINK "${TEVANOR_PROGRAM_${program}}" "${TEVANOR_BUILD_RESOURCES}/${name}" SYMBOLIC)
    else()
        message(WARNING "${program} not found: the resource folder has no ${name} (run scripts/setup)")
    endif()
endfunction()

# Links a program built here into the resource folder after each build of it.
function(tevanor_link_built_program target name)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink "$<TARGET_FILE:${target}>"
            "${TEVANOR_BUILD_RESOURCES}/${name}"
        VERBATIM)
endfunction()

tevanor_link_system_program(mencoder mencoder)
tevanor_link_system_program(mplayer dmplayer)
tevanor_link_system_program(mplayer amplayer)
tevanor_link_system_program(ffmpeg ffmpeg)
tevanor_link_system_program(ogmdemux ogmdemux)
