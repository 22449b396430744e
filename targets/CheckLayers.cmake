# Fails when a source file includes a layer above its own. The layers, from the
# bottom: engine/ (generation) and hosting/ (the hosted instrument), then core/
# (processor, state, presets), then the window: editor/ (its sections, bindings,
# look and messages) and above it editors/ (the probability editors and the
# window that holds them). The engine also uses no framework module but the
# core and the MIDI types, so that it can be built and tested without a
# processor, parameters or a message loop.
#
# core/ holds four kinds of code, each in a folder of its own:
#   core/audio/     what the block callback runs: it includes nothing of the
#                   state, files or platform services, and no framework module
#                   beyond the engine's, so nothing there can wait for a file,
#                   a lock of the state, the window or the message thread
#   core/platform/  folders, the error log, crash report, process exit, the
#                   messages for the user, a started program's arguments:
#                   nothing of the plug-in itself
#   core/state/     parameters, the state tree and its owner, presets,
#                   settings, loops kept, outside data read safely
#   core/plugin/    the processor and the wiring between the parts
#
# An include is judged by the file it names, however it is spelt: a quoted name
# is looked up beside the including file first, then from the source folder
# (the include path), as the compiler does; an angle name from the source
# folder. A name found in neither place is judged by where the compiler would
# have looked first.
# Run by the build with -DROOT=<source folder>.

cmake_policy(VERSION 3.22)

# The folders each layer may include, its own among them.
set(allowed_engine engine)
set(allowed_hosting hosting engine)
set(allowed_core_audio core/audio engine)
set(allowed_core_platform core/platform)
set(allowed_core_state core/state core/platform engine hosting)
set(allowed_core_plugin core/plugin core/state core/platform core/audio engine hosting)
set(allowed_editor editor core/plugin core/state core/platform core/audio engine hosting)
set(allowed_editors editors ${allowed_editor})

set(why_engine "the engine depends on no other layer")
set(why_hosting "hosting lies below core")
set(why_core_audio "block code includes no state, files or platform services")
set(why_core_platform "platform services know nothing of the plug-in")
set(why_core_state "the state lies below the plug-in's wiring")
set(why_core_plugin "core lies below the window")
set(why_editor "editor/ lies below editors/")

# The framework modules the engine and the block code may use; any other
# module, or the framework's all-in-one header, is a problem there.
set(engine_modules juce_core juce_audio_basics)
set(modules_checked engine core/audio)

# The layer (folder) of a path relative to the source folder, or "" outside them.
function(zv3_layer_of relative out)
    set(layer "")
    if(relative MATCHES "^(engine|hosting|editor|editors)/")
        set(layer "${CMAKE_MATCH_1}")
    elseif(relative MATCHES "^core/(audio|platform|state|plugin)/")
        set(layer "core/${CMAKE_MATCH_1}")
    elseif(relative MATCHES "^core/[^/]+$")
        set(layer core)
    endif()
    set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The file an include names, relative to the source folder ("" when it lies
# outside it, as the framework's and the system's headers do).
function(zv3_included_file including_dir name quoted out)
    cmake_path(SET beside NORMALIZE "${including_dir}/${name}")
    cmake_path(SET from_root NORMALIZE "${ROOT}/${name}")
    if(quoted AND EXISTS "${beside}")
        set(found "${beside}")
    elseif(EXISTS "${from_root}")
        set(found "${from_root}")
    elseif(quoted AND (NOT name MATCHES "/" OR name MATCHES "^\\.\\.?/"))
        set(found "${beside}")
    else()
        set(found "${from_root}")
    endif()
    cmake_path(IS_PREFIX ROOT "${found}" NORMALIZE inside)
    if(inside)
        file(RELATIVE_PATH relative "${ROOT}" "${found}")
        set(${out} "${relative}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

set(problems "")
file(GLOB_RECURSE files
    "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp" "${ROOT}/hosting/*.h" "${ROOT}/hosting/*.cpp"
    "${ROOT}/core/*.h" "${ROOT}/core/*.cpp"
    "${ROOT}/editor/*.h" "${ROOT}/editor/*.cpp" "${ROOT}/editors/*.h" "${ROOT}/editors/*.cpp")
list(SORT files)
foreach(file ${files})
    file(RELATIVE_PATH relative "${ROOT}" "${file}")
    zv3_layer_of("${relative}" layer)

    # Every file of core/ lies in the folder of its kind.
    if(layer STREQUAL "core")
        set(problems "${problems}\n  ${relative}: outside the folders of core/ (audio, platform, state, plugin)")
        continue()
    endif()

    string(REPLACE "/" "_" key "${layer}")
    set(allowed ${allowed_${key}})
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
        string(STRIP "${line}" shown)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(quoted TRUE)
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            set(quoted FALSE)
        else()
            continue()
        endif()
        set(name "${CMAKE_MATCH_1}")

        zv3_included_file("${dir}" "${name}" ${quoted} target)
        zv3_layer_of("${target}" target_layer)
        # (A file loose in core/ is reported for itself.)
        if(NOT target_layer MATCHES "^(core)?$" AND NOT target_layer IN_LIST allowed)
            set(problems "${problems}\n  ${relative}: ${shown} (names ${target}: ${why_${key}})")
        endif()

        # Not a file of ours: a framework module or a system header.
        if(layer IN_LIST modules_checked AND (target STREQUAL "" OR NOT EXISTS "${ROOT}/${target}"))
            set(module "")
            if(name MATCHES "(^|/)(juce_[A-Za-z0-9_]+)/")
                set(module "${CMAKE_MATCH_2}")
            elseif(name MATCHES "(^|/)JuceHeader\\.h$")
                set(module "JuceHeader.h")
            endif()
            if(NOT module STREQUAL "" AND NOT module IN_LIST engine_modules)
                set(problems "${problems}\n  ${relative}: ${shown} (${layer}/ uses only the framework's juce_core and juce_audio_basics: no window, no message thread)")
            endif()
        endif()
    endforeach()
endforeach()

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "Includes that the layers do not allow:${problems}")
endif()
