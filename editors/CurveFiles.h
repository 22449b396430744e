#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "CurveEntry.h"
#include <charconv>

/** Curve files (".zv3curve"): one line of "x,y" pairs joined by "|", each
    coordinate normalised to 0..1 and written with at most six significant
    digits. The user's folder is written by the save window, the factory's is
    only read; only files directly inside either folder count.

    Stateless; message thread (they touch files, never the audio thread).
*/
class CurveFiles
{
public:
    using CurvePoint = juce::Point<double>;

    static constexpr const char* extension = ".zv3curve";
    static constexpr const char* wildcard = "*.zv3curve";

    /** The first menu ids of user and factory curves; the factory ids move up
        when there are more user curves than fit below them. */
    static constexpr int firstUserId = 30;
    static constexpr int firstFactoryId = 300;

    /** Largest file read; a curve of the most points a curve keeps takes a few
        tens of kilobytes. */
    static constexpr juce::int64 maximumFileBytes = 1024 * 1024;

    /** Longest file name written, in bytes (the usual file-system limit). */
    static constexpr int maximumFileNameBytes = 255;

    /** A number as the curve texts write it: std::to_chars in that format and
        precision, the same in every locale. */
    static juce::String formatNumber (double value, std::chars_format format, int precision);

    /** The file text of a curve; empty for no points. */
    static juce::String formatText (const juce::Array<CurvePoint>& points);

    /** The points of a file text: one per "|"-separated token, x and y the
        leading numbers before and after its first ","; held to 0..1, at most
        UntrustedInput::maximumCurvePoints of them. */
    static juce::Array<CurvePoint> parseText (const juce::String& text);

    /** Reads a curve file; false (and `problem` says why) when it is not a
        readable regular file of at most maximumFileBytes. */
    static bool readFile (const juce::File& file, juce::String& text, juce::String& problem);

    /** The curve files that can be loaded, user curves first, each folder in
        the order the system lists it. Ids never repeat. */
    static juce::Array<CurveEntry> listCurves (const juce::File& userFolder, const juce::File& factoryFolder);

    /** The file name a curve called `name` is saved as: path separators and
        control characters become "_", as does a leading "." (no hidden files),
        and the extension is added. Empty when the name is empty or the file
        name would be longer than maximumFileNameBytes. */
    static juce::String makeFileName (const juce::String& name);

    /** Writes `text` whole or not at all (WholeFileWriter), so a failed write
        leaves no empty or half-written curve and says why. */
    static juce::Result writeFile (const juce::File& target, const juce::String& text);
};
