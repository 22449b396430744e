/*
 * Fills a parameter tree with the processor's 116 host parameters, one call per parameter, in the
 * order the calls are made here. addAll passes each parameter through Adder::add, which gives it a
 * text function, a label and meta flag when asked for, and version 1 of its id before adding it to
 * the tree. Weights run from 0 to 127, switches from 0 to 1. Loop mode, key and loop length have
 * their own ranges and text. getLaneIds supplies the ten lanes, and each lane adds four parameters
 * from its id.
 */
#include "ParameterSet.h"
#include "ParameterIds.h"
#include "KeyList.h"

namespace
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;
    using TextFunction = std::function<juce::String (float)>;

    juce::String limitLength (const juce::String& text, int maximumLength)
    {
        // A maximum of zero or below keeps the whole text; a maximum of 3 turns "Crotchet" into
        // "Cro".
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    struct Adder
    {
        juce::AudioProcessorValueTreeState& tree;

        void add (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                  float defaultValue, const juce::String& label = {}, TextFunction text = {}, bool meta = false)
        {
            // Without a text function of its own a parameter shows its normalised value
            // with two decimals, as hosts have always seen it. Every parameter gets a
            // function, so no text call can end up in an empty std::function.
            std::function<juce::String (float, int)> stringFromValue;

            if (text)
            {
                // The caller's function is captured by value, so it lives as long as the parameter
                // does.
                stringFromValue = [text] (float value, int maximumLength) { return limitLength (text (value), maximumLength); };
            }
            else
            {
                // The attributes are copied at every step of their building and
                // into the parameter: a shared range keeps each copy of the
                // function to a pointer instead of a range with three functions.
                auto shared = std::make_shared<const juce::NormalisableRange<float>> (range);
                stringFromValue = [shared] (float value, int maximumLength)
                {
                    // A weight of 63.5 on the 0 to 127 range shows as "0.50".
                    return limitLength (juce::String (shared->convertTo0to1 (value), 2), maximumLength);
                };
            }

            // Automatable, continuous, not boolean and a generic parameter are
            // the attributes' own defaults; only what differs is set, as each
            // setting copies the whole set.
            auto attributes = Attributes().withStringFromValueFunction (std::move (stringFromValue));

            if (label.isNotEmpty())
                attributes = attributes.withLabel (label);

            if (meta)
                attributes = attributes.withMeta (true);

            // Every parameter is added with version hint 1 of its id.
            tree.createAndAddParameter (std::make_unique<Parameter> (juce::ParameterID { id, 1 }, name, range,
                                                                     defaultValue, attributes));
        }

        void addWeight (const juce::String& id, const juce::String& name, float defaultValue = 0.0f, bool meta = false)
        {
            // A weight has the range 0 to 127 with no step, no label and the normalised text.
            add (id, name, { 0.0f, 127.0f }, defaultValue, {}, {}, meta);
        }
    };

    TextFunction switchText (const char* offText, const char* onText)
    {
        // The value is rounded before the test, so 0.3 shows offText and 0.7 shows onText.
        return [offText, onText] (float value) { return juce::String (juce::roundToInt (value) == 0 ? offText : onText); };
    }
}

juce::StringArray ParameterSet::getLaneIds()
{
    juce::StringArray ids;
    for (int lane = 1; lane <= 8; ++lane)
        ids.add ("cc." + juce::String (lane));
    ids.add ("mod");
    ids.add ("pitch");
    return ids;
}

void ParameterSet::addAll (juce::AudioProcessorValueTreeState& tree,
                           const juce::StringArray& loopModeNames,
                           juce::NormalisableRange<float>& loopLengthRange)
{
    Adder adder { tree };

    adder.add (ParameterIds::generate, "Generate", { 0.0f, 1.0f }, 0.0f);

    // Only a pointer is captured, which is why the names must outlive the tree.
    const auto* modeNames = &loopModeNames;
    adder.add (ParameterIds::loopMode, "Loop Mode", { 0.0f, 3.0f }, 0.0f, {},
               [modeNames] (float value)
               {
                   const auto index = juce::roundToInt (value);
                   // A rounded value outside the list of names shows empty text. With four names,
                   // 2.6 rounds to 3 and shows the fourth name.
                   return juce::isPositiveAndBelow (index, modeNames->size()) ? (*modeNames)[index] : juce::String();
               });

    static const char* const lengths[][2] = {
        { "l.dsq", "Demisemiquaver" }, { "l.dsqd", "Demisemiquaver." }, { "l.sq3", "Semiquaver3" },
        { "l.sq", "Semiquaver" },      { "l.sqd", "Semiquaver." },      { "l.q3", "Quaver3" },
        { "l.q", "Quaver" },           { "l.qd", "Quaver." },           { "l.c3", "Crotchet3" },
        { "l.c", "Crotchet" },         { "l.cd", "Crotchet." },         { "l.m3", "Minim3" },
        { "l.m", "Minim" },            { "l.md", "Minim." },            { "l.b3", "Breve3" },
        { "l.b", "Breve" } };

    for (auto& length : lengths)
        adder.addWeight (length[0], length[1], juce::String (length[0]) == "l.q" ? 127.0f : 0.0f);

    adder.addWeight (ParameterIds::rest, "Rest");
    adder.addWeight (ParameterIds::legatoLow, "Legato Min", 100.0f, true);
    adder.addWeight (ParameterIds::legatoHigh, "Legato Max", 100.0f, true);

    static const char* const pitches[][2] = {
        { "n.c", "C" },  { "n.cs", "C#" }, { "n.d", "D" },   { "n.ds", "D#" }, { "n.e", "E" },   { "n.f", "F" },
        { "n.fs", "F#" }, { "n.g", "G." }, { "n.gs", "G#" }, { "n.a", "A" },   { "n.as", "A#" }, { "n.b", "B" } };

    for (auto& pitch : pitches)
        adder.addWeight (pitch[0], pitch[1], juce::String (pitch[0]) == "n.c" ? 127.0f : 0.0f);

    // One note is the only count that starts at full weight; "p.2" to "p.5" start at 0.
    adder.addWeight ("p.1", "1 Note", 127.0f);
    for (int notes = 2; notes <= 5; ++notes)
        adder.addWeight ("p." + juce::String (notes), juce::String (notes) + " Notes");

    for (int octave = 0; octave <= 9; ++octave)
        adder.addWeight ("o." + juce::String (octave), "Octave " + juce::String (octave), octave == 4 ? 127.0f : 0.0f);

    for (auto& lane : getLaneIds())
    {
        juce::String prefix;
        if (lane == "mod")
            prefix = "Mod ";
        else if (lane == "pitch")
            prefix = "Pitch ";
        else
            prefix = "CC" + lane.fromFirstOccurrenceOf (".", false, false) + " ";

        adder.addWeight (lane + ".c", prefix + "Chance");
        adder.addWeight (lane + ".g", prefix + "Glide Chance");
        adder.addWeight (lane + ".d", prefix + "Default Value");
        // Each lane adds four parameters in this order, forty in all for the ten lanes.
        adder.add (lane + ".de", prefix + "Glide Defaults", { 0.0f, 1.0f }, 0.0f);
    }

    // With a step of 1 the loop length takes whole beats from 1 to maxLoopLength. The caller
    // receives the same range through its reference.
    loopLengthRange = juce::NormalisableRange<float> (1.0f, (float) maxLoopLength, 1.0f);
    adder.add (ParameterIds::loopLength, "Loop Length", loopLengthRange, 1.0f, "Beats");
    adder.add (ParameterIds::snapLoopLength, "Snap Loop Length", { 0.0f, 1.0f }, 1.0f);
    adder.add (ParameterIds::internalUpdater, "internalupdater", { 1.0f, 100.0f, 1.0f }, 1.0f);
    adder.add (ParameterIds::synthGain, "Synth Gain", { -40.0f, 0.0f }, 0.0f, "dB");

    for (int macro = 1; macro <= 8; ++macro)
        adder.add ("macro" + juce::String (macro), "Macro " + juce::String (macro), { 0.0f, 1.0f }, 0.0f);

    adder.add (ParameterIds::swingAmount, "Swing Amount", { 0.5f, 0.75f }, 0.5f);
    adder.add (ParameterIds::swingDivision, "Swing Division", { 0.0f, 1.0f }, 0.0f, {}, switchText ("16th", "8th"));
    adder.add (ParameterIds::ccOnly, "CC Only", { 0.0f, 1.0f }, 0.0f, {}, switchText ("Off", "On"));
    adder.add (ParameterIds::thru, "MIDI Thru", { 0.0f, 1.0f }, 1.0f, {}, switchText ("Off", "On"));
    adder.add (ParameterIds::key, "Song Key", { 0.0f, 33.0f }, 0.0f, {},
               [] (float value) { return getKeyName (juce::roundToInt (value)); });

    // These note counts come after "key" and take the last eleven places, positions 105 to 115
    // counting from 0, so the earlier indices stay where they are.
    for (int notes = 6; notes <= 16; ++notes)
        adder.addWeight ("p." + juce::String (notes), juce::String (notes) + " Notes");
}
