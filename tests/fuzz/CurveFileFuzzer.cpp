// Curve files (".zv3curve") and the nodes text of a curve (lane id + ".n"):
// any text read both ways, and loaded as a user curve file into a curve
// editor bound to the velocity lane.
//
// After every input:
//   - both readers give at most UntrustedInput::maximumCurvePoints points,
//     every coordinate inside 0..1;
//   - a curve written back as a file reads as the same number of points;
//   - a loaded file rebuilds the editor with one node per point, and the lane's
//     weights are 127 numbers (or none for an empty curve).

#include "FuzzSupport.h"
#include "core/platform/DataFolders.h"
#include "core/state/UntrustedInput.h"
#include "editors/CurveFiles.h"
#include "editors/EnvelopeWrapper.h"
#include "tests/EngineTestTree.h"
#include "tests/ScriptedPrompts.h"

namespace
{
    struct Fixture
    {
        Fixture()  { wrapper.setSize (476, 320); }

        EngineTestProcessor tree;
        EnvelopeWrapper wrapper { tree.stateOwner, "v" };
        ScriptedPrompts prompts;   // answers the editor's message boxes at once
    };

    void checkPoints (const juce::Array<juce::Point<double>>& points, const char* where)
    {
        zv3fuzz::check (points.size() <= UntrustedInput::maximumCurvePoints, where, juce::String (points.size()));

        for (const auto& p : points)
            zv3fuzz::check (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0, where,
                            juce::String (p.x) + ", " + juce::String (p.y));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = zv3fuzz::Environment::get();
    static auto& fixture = *new Fixture();
    environment.captureLog();

    const auto text = zv3fuzz::toText (data, size);
    const auto points = CurveFiles::parseText (text);
    checkPoints (points, "a curve file's point outside the editor");
    zv3fuzz::check (CurveFiles::parseText (CurveFiles::formatText (points)).size() == points.size(),
                    "a curve written back reads as another number of points");
    checkPoints (EnvelopeWrapper::readNodesText (text), "a nodes text's point outside the editor");

    const auto file = DataFolders::getUserCurveFolder().getChildFile ("input.zv3curve");
    file.getParentDirectory().createDirectory();
    // (The framework's replaceWithData deletes the file for an empty input.)
    {
        std::unique_ptr<std::FILE, decltype (&std::fclose)> out (std::fopen (file.getFullPathName().toRawUTF8(), "wb"), &std::fclose);
        zv3fuzz::check (out != nullptr && std::fwrite (data, 1, size, out.get()) == size,
                        "the input could not be written as a curve file");
    }

    auto& editor = fixture.wrapper.getEnvelope();
    editor.refreshCurveList();
    const auto& list = editor.getCurveList();
    const auto entry = std::find_if (list.begin(), list.end(), [] (const CurveEntry& e) { return e.isUser; });

    if ((juce::int64) size > CurveFiles::maximumFileBytes)
    {
        zv3fuzz::check (entry == list.end(), "a curve file too large to load was listed");
        return 0;
    }

    zv3fuzz::check (entry != list.end(), "a curve file was not listed");
    editor.loadCurve (entry->id);
    environment.pumpMessages();

    zv3fuzz::check (editor.getNumNodes() == points.size(), "the loaded curve has another number of nodes",
                    juce::String (editor.getNumNodes()) + " for " + juce::String (points.size()));

    const auto weights = UntrustedInput::readWeightList (fixture.tree.state()["v.w"].toString());
    zv3fuzz::check (weights.size() == (points.isEmpty() ? 0 : EnvelopeWrapper::numWeights),
                    "a loaded curve gave another number of weights than 127", juce::String (weights.size()));
    return 0;
}
