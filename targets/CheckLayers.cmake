# Fails when a source file includes a layer above its own. The layers, from the
# bottom: engine/ (generation) and hosting/ (the hosted instrument), then core/
# (processor, state, presets), then editor/ and editors/ (the window). The engine
# also uses no framework module but the core and the MIDI types, so that it can
# be built and tested without a processor, parameters or a message loop.
# Run by the build with -DROOT=<source folder>.

cmake_policy(VERSION 3.22)

set(problems "")

function(zv3_check_folder folder forbidden_pattern why)
    file(GLOB files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${includes})
            if(line MATCHES "${forbidden_pattern}")
                file(RELATIVE_PATH relative "${ROOT}" "${file}")
                string(STRIP "${line}" line)
                set(problems "${problems}\n  ${relative}: ${line} (${why})")
            endif()
        endforeach()
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

set(window_layer "[\"<](\\.\\./)?(editor|editors)/")
zv3_check_folder(engine "[\"<](\\.\\./)?(core|hosting|editor|editors)/" "the engine depends on no other layer")
zv3_check_folder(core "${window_layer}" "core lies below the window")
zv3_check_folder(hosting "[\"<](\\.\\./)?(core|editor|editors)/" "hosting lies below core")

# The framework modules the engine may use; any other module, or the framework's
# all-in-one header, is a problem.
set(engine_modules juce_core juce_audio_basics)
file(GLOB engine_files "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp")
foreach(file ${engine_files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
        set(module "")
        if(line MATCHES "[\"<](juce_[A-Za-z0-9_]+)/")
            set(module "${CMAKE_MATCH_1}")
        elseif(line MATCHES "[\"<](JuceHeader\\.h)[\">]")
            set(module "${CMAKE_MATCH_1}")
        endif()
        if(NOT module STREQUAL "" AND NOT module IN_LIST engine_modules)
            file(RELATIVE_PATH relative "${ROOT}" "${file}")
            string(STRIP "${line}" line)
            set(problems "${problems}\n  ${relative}: ${line} (the engine uses only the framework's juce_core and juce_audio_basics)")
        endif()
    endforeach()
endforeach()

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "Includes that the layers do not allow:${problems}")
endif()
