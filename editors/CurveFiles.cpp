/*
 * Reads, writes, lists and names curve files, with no shared state between the static functions.
 * formatText turns points into "x,y" tokens joined by "|", and parseText reads such text back
 * token by token, holding each point to the unit square and stopping at
 * UntrustedInput::maximumCurvePoints. readFile checks that the file is regular and within
 * maximumFileBytes both before and after loading it. listCurves applies the same regular-file,
 * size and readability checks, so the menu offers only files a load would accept.
 */
#include "CurveFiles.h"
#include "EnvelopeWrapper.h"
#include "core/platform/FolderListing.h"
#include "core/platform/WholeFileWriter.h"
#include "core/state/UntrustedInput.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

juce::String CurveFiles::formatNumber (double value, std::chars_format format, int precision)
{
    // Room for the longest fixed-notation double with its decimals.
    char buffer[400];
    // std::to_chars writes no terminating zero and fails with an error code when the buffer is too
    // short; in that case the text is "0".
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
    // The length comes from the end pointer. For example, 0.123456789 in general format with
    // precision 6 gives "0.123457".
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String ("0");
}

juce::String CurveFiles::formatText (const juce::Array<CurvePoint>& points)
{
    // Six significant digits as printf's %g writes them.
    const auto number = [] (double value) { return formatNumber (value, std::chars_format::general, 6); };

    juce::StringArray tokens;
    // No points give no tokens, so the joined text is empty.
    for (const auto& p : points)
        tokens.add (number (p.x) + "," + number (p.y));

    return tokens.joinIntoString ("|");
}

juce::Array<CurveFiles::CurvePoint> CurveFiles::parseText (const juce::String& text)
{
    juce::Array<CurvePoint> points;
    const auto* start = text.toRawUTF8();
    const auto* end = start + text.getNumBytesAsUTF8();

    // Without this check, empty text would still run the loop once and yield one point at (0, 0).
    if (start == end)
        return points;

    // A number never holds "|" or ",", so reading one stops inside its token.
    // The C library's reader in the "C" locale takes any length of digits and
    // exponent (the framework's overflows an int on a long exponent); only
    // decimal numbers count, so a hexadecimal one reads as its leading 0.
    static const locale_t cLocale = ::newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);

    // Whitespace and sign are skipped only to look for a "0x" prefix. strtod_l then reads from the
    // token's own start, so a sign still applies. "-0x1A" gives 0, and a token that is not a
    // number also gives 0.
    const auto leadingNumber = [] (const char* from)
    {
        auto p = from;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
            ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
            return 0.0;

        return ::strtod_l (from, nullptr, cLocale);
    };

    // Tokens beyond the point limit are ignored.
    for (const auto* token = start; points.size() < UntrustedInput::maximumCurvePoints;)
    {
        const auto* bar = static_cast<const char*> (std::memchr (token, '|', (size_t) (end - token)));
        const auto* tokenEnd = bar != nullptr ? bar : end;
        // The comma is searched for only inside this token. "0.2|0.3,0.4" gives (0.2, 0) and (0.3,
        // 0.4), because a token without a comma has y = 0.
        const auto* comma = static_cast<const char*> (std::memchr (token, ',', (size_t) (tokenEnd - token)));

        const auto x = leadingNumber (token);
        const auto y = comma != nullptr ? leadingNumber (comma + 1) : 0.0;
        points.add (EnvelopeWrapper::limitToUnitSquare ({ x, y }));

        // A trailing "|" leaves an empty last token. It is read at the text's terminating zero and
        // adds one more point from (0, 0).
        if (bar == nullptr)
            break;

        token = bar + 1;
    }

    return points;
}

bool CurveFiles::readFile (const juce::File& file, juce::String& text, juce::String& problem)
{
    struct stat info;
    if (! UntrustedInput::findRegularFile (file, info, problem))
        return false;

    if ((juce::int64) info.st_size > maximumFileBytes)
    {
        problem = "larger than a curve file can be";
        return false;
    }

    juce::MemoryBlock data;
    // The size is checked again on the loaded data, as the file can change between the stat and
    // the read.
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() > maximumFileBytes)
    {
        problem = "it cannot be read";
        return false;
    }

    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

juce::Array<CurveEntry> CurveFiles::listCurves (const juce::File& userFolder, const juce::File& factoryFolder)
{
    juce::Array<CurveEntry> list;

    // A folder that cannot be listed adds nothing. Ids count up from firstId in listing order.
    const auto addFolder = [&list] (const juce::File& folder, bool isUser, int firstId)
    {
        std::vector<FolderListing::Entry> entries;
        if (! FolderListing::read (folder.getFullPathName(), nullptr, entries))
            return;

        auto id = firstId;
        for (const auto& entry : entries)
        {
            // matchesWildcard is called with ignoreCase false, so "Curve.ZV3CURVE" is not offered.
            if (entry.isFolder || ! entry.name.matchesWildcard (wildcard, false))
                continue;

            // Only what a load would accept is offered.
            const juce::File file (folder.getFullPathName() + "/" + entry.name);
            struct stat info;
            juce::String problem;
            if (! UntrustedInput::findRegularFile (file, info, problem) || (juce::int64) info.st_size > maximumFileBytes
                 || ::access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
                continue;

            list.add ({ id++, entry.name, isUser });
        }
    };

    addFolder (userFolder, true, firstUserId);
    // Factory ids start at firstFactoryId unless user ids reach it. With 280 user curves (ids 30
    // to 309), factory ids start at 310.
    addFolder (factoryFolder, false, list.isEmpty() ? firstFactoryId : juce::jmax (firstFactoryId, list.getLast().id + 1));
    return list;
}

juce::String CurveFiles::makeFileName (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    juce::String cleaned;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters, DEL and both slash kinds each become "_". Every other character is
        // kept.
        cleaned += (c < 0x20 || c == 0x7f || c == '/' || c == '\\') ? (juce::juce_wchar) '_' : c;
    }

    // ".hidden" becomes "_hidden".
    if (cleaned.startsWithChar ('.'))
        cleaned = "_" + cleaned.substring (1);

    const auto fileName = cleaned + extension;
    // The limit counts the 9-byte extension too. A 246-byte name fits in 255 bytes, but a 247-byte
    // name gives an empty result.
    return (int) fileName.getNumBytesAsUTF8() <= maximumFileNameBytes ? fileName : juce::String();
}

juce::Result CurveFiles::writeFile (const juce::File& target, const juce::String& text)
{
    return WholeFileWriter::writeText (target, text);
}
