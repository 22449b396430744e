# Runs the layer check (targets/CheckLayers.cmake) on small trees of its own:
# a clean one, which it must pass, and the same tree with one planted include
# each, which it must stop, naming the planted file.
# cmake -DCHECK=<the check's script> -DWORK=<scratch folder> -P CheckLayersCases.cmake
cmake_policy(VERSION 3.22)

file(REMOVE_RECURSE "${WORK}")

# The clean tree: every layer includes what it may, spelt from the source
# folder, relative to the including file and by the framework's module names.
set(clean_files
    "engine/Loop.h|#include <juce_core/juce_core.h>\n#include <juce_audio_basics/juce_audio_basics.h>\n#include <vector>"
    "engine/Loop.cpp|#include \"Loop.h\""
    "hosting/Instrument.h|#include \"engine/Loop.h\"\n#include \"../engine/Loop.h\""
    "core/audio/Player.h|#include \"engine/Loop.h\"\n#include \"../../engine/Loop.h\"\n#include <juce_audio_basics/juce_audio_basics.h>"
    "core/audio/Player.cpp|#include \"Player.h\"\n#include <atomic>"
    "core/platform/Folders.h|#include <juce_core/juce_core.h>"
    "core/state/LoopStore.h|#include \"../platform/Folders.h\"\n#include \"core/platform/Folders.h\"\n#include \"engine/Loop.h\"\n#include \"hosting/Instrument.h\"\n#include <juce_data_structures/juce_data_structures.h>"
    "core/plugin/MacroLearn.h|#include \"../state/LoopStore.h\"\n#include \"../audio/Player.h\"\n#include \"core/platform/Folders.h\"\n#include <juce_audio_processors/juce_audio_processors.h>"
    "editor/Toast.h|#include \"core/plugin/MacroLearn.h\"\n#include \"../core/state/LoopStore.h\"\n#include <juce_gui_basics/juce_gui_basics.h>"
    "editors/Curve.h|#include \"editor/Toast.h\"\n#include \"../editor/Toast.h\"\n#include \"core/audio/Player.h\""
    "editors/Curve.cpp|#include \"Curve.h\"")

# Each case: the planted file, its include, and the file that include names.
set(cases
    "core/audio/Planted.cpp|#include \"core/state/LoopStore.h\"|core/state/LoopStore.h"
    "core/audio/Planted.cpp|#include \"../state/LoopStore.h\"|core/state/LoopStore.h"
    "core/audio/Planted.h|#  include \"../platform/Folders.h\"|core/platform/Folders.h"
    "core/state/Planted.cpp|#include \"../plugin/MacroLearn.h\"|core/plugin/MacroLearn.h"
    "core/plugin/Planted.cpp|#include \"../../editor/Toast.h\"|editor/Toast.h"
    "core/audio/Planted.cpp|#include <juce_gui_basics/juce_gui_basics.h>|juce_gui_basics"
    "core/audio/Planted.cpp|#include <juce_events/juce_events.h>|juce_events"
    "core/audio/Planted.cpp|#include <juce_audio_processors/juce_audio_processors.h>|juce_audio_processors"
    "engine/Planted.cpp|#include \"../core/audio/Player.h\"|core/audio/Player.h"
    "engine/Planted.cpp|#include <JuceHeader.h>|JuceHeader.h"
    "core/platform/Planted.cpp|#include \"../state/LoopStore.h\"|core/state/LoopStore.h"
    "hosting/Planted.cpp|#include \"../core/plugin/MacroLearn.h\"|core/plugin/MacroLearn.h"
    "editor/Planted.cpp|#include \"editors/Curve.h\"|editors/Curve.h"
    "editor/Planted.cpp|#include \"../editors/Curve.h\"|editors/Curve.h"
    "core/Planted.cpp|#include \"engine/Loop.h\"|outside the folders of core/")

function(zv3_write_tree root)
    foreach(entry ${clean_files})
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 path)
        list(GET parts 1 text)
        string(REPLACE "\\n" "\n" text "${text}")
        file(WRITE "${root}/${path}" "${text}\n")
    endforeach()
endfunction()

function(zv3_run_check root out_result out_output)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${root}" -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_result} "${result}" PARENT_SCOPE)
    set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

zv3_write_tree("${WORK}/clean")
zv3_run_check("${WORK}/clean" result output)
if(NOT result EQUAL 0)
    string(APPEND failures "\n  the clean tree was stopped:\n${output}")
endif()

set(n 0)
foreach(entry ${cases})
    math(EXPR n "${n} + 1")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 include)
    list(GET parts 2 named)
    set(root "${WORK}/case${n}")
    zv3_write_tree("${root}")
    file(WRITE "${root}/${path}" "${include}\n")
    zv3_run_check("${root}" result output)
    string(FIND "${output}" "${path}: " at_file)
    string(FIND "${output}" "${named}" at_named)
    if(result EQUAL 0 OR at_file EQUAL -1 OR at_named EQUAL -1)
        string(APPEND failures "\n  not stopped: ${path}: ${include}\n${output}")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "The layer check let through:${failures}")
endif()
message(STATUS "The layer check passes the clean tree and stops ${n} planted includes")
