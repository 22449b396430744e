# Fails when a source file includes a layer above its own. The layers, from the
# bottom: engine/ (generation) and hosting/ (the hosted instrument), then core/
# (processor, state, presets), then editor/ and editors/ (the window). Run by the build with -DROOT=<source folder>.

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

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "Includes across the layers, the wrong way:${problems}")
endif()
