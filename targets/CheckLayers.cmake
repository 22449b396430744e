# Fails when a source file includes a layer above its own. The layers, from the
# bottom: engine/ (generation) and hosting/ (the hosted instrument), then core/
# (processor, state, presets), then editor/ and editors/ (the window). The engine
# also uses no framework module but the core and the MIDI types, so that it can
# be built and tested without a processor, parameters or a message loop.
#
# core/ holds four kinds of code, each in a folder of its own:
#   core/audio/     what the block callback runs: it includes nothing of the
#                   state, files or platform services, so nothing there can
#                   wait for a file, a lock of the state or the message thread
#   core/platform/  folders, the error log, crash report, process exit, the
#                   messages for the user, a started program's arguments:
#                   nothing of the plug-in itself
#   core/state/     parameters, the state tree and its owner, presets,
#                   settings, loops kept, outside data read safely
#   core/plugin/    the processor and the wiring between the parts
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
zv3_check_folder(core/audio "[\"<](\\.\\./)?(core/(state|platform|plugin)|hosting|editor|editors)/" "block code includes no state, files or platform services")
zv3_check_folder(core/platform "[\"<](\\.\\./)?(core/(audio|state|plugin)|engine|hosting|editor|editors)/" "platform services know nothing of the plug-in")
zv3_check_folder(core/state "[\"<](\\.\\./)?(core/(audio|plugin)|editor|editors)/" "the state lies below the plug-in's wiring")
zv3_check_folder(core/plugin "${window_layer}" "core lies below the window")

# Every file of core/ lies in the folder of its kind.
file(GLOB loose_core_files "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
foreach(file ${loose_core_files})
    file(RELATIVE_PATH relative "${ROOT}" "${file}")
    set(problems "${problems}\n  ${relative}: outside the folders of core/ (audio, platform, state, plugin)")
endforeach()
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
