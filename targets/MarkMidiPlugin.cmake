# Finishes the LV2 description JUCE's wrapper writes, run after it is written:
# - the LV2 class "MIDI plug-in", which the wrapper has no setting for;
# - the plug-in declared a doap:Project, the subject doap:maintainer and
#   doap:release are made for;
# - in the editor's description, ui:noUserResize only as a feature and
#   opts:interface only as extension data (the wrapper lists each as both);
# - the property the program presets store, declared and labelled;
# - MIDI ports of PORT_BYTES bytes (rsz:minimumSize): the wrapper asks for 72
#   bytes per parameter and 8,192 more, too little for a dense block.
# Each step leaves an already finished file as it is.
get_filename_component(bundle "${TTL}" DIRECTORY)

file(READ "${TTL}" content)
string(FIND "${content}" "lv2:MIDIPlugin" found)
if(found EQUAL -1)
    file(APPEND "${TTL}" "\n<${URI}>\n\ta lv2:MIDIPlugin .\n")
endif()
string(FIND "${content}" "a doap:Project" found)
if(found EQUAL -1)
    file(APPEND "${TTL}" "\n<${URI}>\n\ta doap:Project .\n")
endif()
file(READ "${TTL}" content)
string(REGEX REPLACE "rsz:minimumSize [0-9]+ ;" "rsz:minimumSize ${PORT_BYTES} ;" sized "${content}")
if(NOT sized STREQUAL content)
    file(WRITE "${TTL}" "${sized}")
endif()

set(ui "${bundle}/ui.ttl")
if(EXISTS "${ui}")
    file(READ "${ui}" content)
    string(REPLACE "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\topts:interface ,\n\t\tui:resize ;" content "${content}")
    string(REPLACE "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:noUserResize ,\n\t\topts:options ;" content "${content}")
    file(WRITE "${ui}" "${content}")
endif()

set(manifest "${bundle}/manifest.ttl")
if(EXISTS "${manifest}")
    file(READ "${manifest}" content)
    string(FIND "${content}" "<${URI}:Program>\n\ta " found)
    if(found EQUAL -1)
        file(APPEND "${manifest}" "\n<${URI}:Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" ;\n\trdfs:comment \"The factory preset a program preset loads, by its index.\" ;\n\trdfs:range xsd:int .\n")
    endif()
endif()
