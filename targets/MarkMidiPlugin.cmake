# Adds the LV2 class "MIDI plug-in" to the generated plug-in description, which
# JUCE's LV2 wrapper has no setting for. Run after the description is written.
file(READ "${TTL}" content)
string(FIND "${content}" "lv2:MIDIPlugin" found)
if(found EQUAL -1)
    file(APPEND "${TTL}" "\n<${URI}>\n\ta lv2:MIDIPlugin .\n")
endif()
