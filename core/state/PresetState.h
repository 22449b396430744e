#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ParameterLookup.h"
#include <memory>
#include <sys/stat.h>

/** Stateless helpers for state trees that come from preset files and host state:
    direct access to a parameter's value in a tree, version comparison, and the
    checks of single values that keep damaged or hostile files from ever
    becoming the state (StateReader applies them to a whole document).
*/
class PresetState
{
public:
    /** The "value" (as text) of the first child whose "id" equals `id`, or "-1". */
    static juce::String getStateParameterValue (juce::ValueTree state, const juce::String& id);

    /** Sets "value" of the first child whose "id" equals `id`; later children with
        the same id and trees without one are left alone. Returns `state`. */
    static juce::ValueTree setStateParameterValue (juce::ValueTree state, const juce::String& id,
                                                   const juce::String& value);

    /** True when `version` is older than `reference`. Both must have exactly three
        "."-separated parts, each read like atoi; anything else is never older. */
    static bool isOlderVersion (const juce::String& version, const juce::String& reference);

    //==============================================================================
    /** Reads a state file with UntrustedInput::readXmlFile. A file that has not
        changed since it was last read gives the same result again without being
        read (see StateFileCache). */
    static std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file, juce::String& problem);

    /** The same, shared and read-only: for readers that only look (the preset
        scan), which then copy nothing. */
    static std::shared_ptr<const juce::XmlElement> readStateFileShared (const juce::File& file, juce::String& problem);

    /** The same for a file already found by UntrustedInput::findRegularFile, whose
        `info` keys the cache. */
    static std::shared_ptr<const juce::XmlElement> readStateFileShared (const juce::File& file, const struct stat& info,
                                                                       juce::String& problem);

    /** A fingerprint of what a state is checked against and completed with
        (see ParameterLookup): each parameter's id, range and default, in order.
        Two parameter trees with the same fingerprint check and complete a state
        the same way. */
    static juce::uint64 describeLayout (const juce::AudioProcessorValueTreeState& parameters);

    /** Puts a usable time signature or resolution in place of nonsense, so a
        saved project is not lost over a value the host rewrites anyway: the
        value of `key` "nume" or "deno" becomes 4 when it is not a number from
        1 to 1000, that of "ppq" the tick resolution when it is not a plausible
        positive number. Returns true when `value` was replaced; other keys are
        left alone. */
    static bool repairTiming (const char* key, juce::String& value);

    /** Gives the state a "PARAM" child with the default value for every parameter
        of `parameters` that no child of it names by "id". The parameter tree keeps
        a parameter's previous value when the new state lacks it, and saves it
        later without a value, which a restore refuses; a state that lacks a
        parameter (an older preset, for example) means its default. */
    static void addMissingParameters (juce::ValueTree& state, const ParameterLookup& parameters);

    /** True when `text` is a memory block in the framework's text form
        ("<size>.<encoded bytes>") whose declared size is plausible: decimal digits
        only, at most UntrustedInput::maximumTextBytes, and exactly matching the number of
        encoded characters that follow. The framework's decoder would otherwise
        allocate whatever size the text declares. */
    static bool isPluginBlobSane (const juce::String& text);

    /** Strict decimal number (optional sign, digits, optional fraction and
        exponent) with a finite value. */
    static bool parseFiniteNumber (const juce::String& text, double& result);

    /** The same, or an infinity: "inf" or "infinity" in any letter case with an
        optional sign, or a decimal number too large for a double, which the
        framework reads as one too. NaN is no number. */
    static bool parseNumber (const juce::String& text, double& result);

    /** atoi-style integer: leading white space, optional sign, decimal digits;
        no digits gives 0. Saturates instead of overflowing. */
    static int readLikeAtoi (const juce::String& text);
};
