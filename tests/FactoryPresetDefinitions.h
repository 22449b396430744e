/*
 * Each preset's setUp drives a live processor through a few writers. set turns a plain value into
 * its parameter's 0..1 range and tells the host. setCurve and chordText build the text that curve
 * lanes and the chord track keep as properties of the processor's state tree. clearWeights zeroes
 * a whole family of weights, so only those set after it count; every preset calls it before the
 * sets it leaves standing. presetFile maps a preset to its file under a given preset folder.
 */
#pragma once

// The factory presets shipped under resources/factory/Presets, as the settings
// that make them: the tests check the shipped files against these, and the
// factory-preset writer (tests/tools) writes the files from them.

#include "core/plugin/Zelvanto3AudioProcessor.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace FactoryPresetDefinitions
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // Takes the plain value the parameter shows (a weight of 127, a loop length of 8) and converts
    // it through the parameter's own range. An unknown id throws, so a mistyped id stops the
    // writer or test instead of leaving that setting at its default.
    inline void set (Zelvanto3AudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        if (parameter == nullptr)
            throw std::invalid_argument (("no parameter " + id).toStdString());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A curve as the curve editor stores it: nodes (x from the left, y from the
        top, both 0..1) and the 127 weights sampled from the polyline through them,
        level before the first node and after the last. */
    inline void setCurve (Zelvanto3AudioProcessor& p, const juce::String& laneId, std::vector<std::pair<double, double>> nodes)
    {
        juce::StringArray nodeTexts, weights;
        for (auto& [x, y] : nodes)
            nodeTexts.add ("[" + juce::String (x, 20) + ", " + juce::String (y, 20) + "]");

        // Weight i samples x = i / 126, so the first sits at x = 0 and the last at x = 1. Nodes
        // must not be empty and must rise in x, as front, back and the scan for the first node at
        // or right of x rely on that.
        for (int i = 0; i < 127; ++i)
        {
            const auto x = i / 126.0;
            auto y = nodes.front().second;

            // With the Pulse Bass nodes (0.55, 0.5), (0.8, 0.15), (0.95, 0.6): at i = 126, x = 1
            // is past the last node, so y = 0.6; at i = 63, x = 0.5 stops at the first node and
            // keeps its 0.5.
            if (x >= nodes.back().first)
                y = nodes.back().second;
            else
                for (size_t k = 1; k < nodes.size(); ++k)
                    if (x <= nodes[k].first)
                    {
                        const auto& [x0, y0] = nodes[k - 1];
                        const auto& [x1, y1] = nodes[k];
                        // The x <= x0 branch fires only for k = 1 and holds the first node's level
                        // to its left; otherwise x lies in (x0, x1]. At i = 84, x = 0.667 lies
                        // between 0.55 and 0.8, so y = 0.5 - 0.35 * 0.117 / 0.25 = 0.337.
                        y = x <= x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
                        break;
                    }

            // y counts from the top, so the weight is (1 - y) * 127, truncated: y = 0.5 gives 63,
            // y = 0.337 gives 84, y = 0 gives 127.
            weights.add (juce::String ((int) ((float) (1.0 - y) * 127.0f)));
        }

        auto& state = p.getValueTreeState().state;
        // Both strings are written straight into the state tree under the lane's name, not through
        // any parameter, with no undo manager.
        state.setProperty (laneId + ".w", "[" + weights.joinIntoString (", ") + "]", nullptr);
        state.setProperty (laneId + ".n", "[" + nodeTexts.joinIntoString (", ") + "]", nullptr);
    }

    // Pitch classes must be 0 to 11, and a repeated one counts once. Am at tick 0, { 0, 4, 9 },
    // gives 127|0|0|0|127|0|0|0|0|127|0|0|381|0: the twelve weights, their total, then the start
    // tick.
    inline juce::String chordText (std::initializer_list<int> pitchClasses, int startTick)
    {
        int weights[12] = {};
        for (auto pc : pitchClasses)
            weights[pc] = 127;

        juce::StringArray fields;
        int total = 0;
        for (auto w : weights)
        {
            fields.add (juce::String (w));
            total += w;
        }
        fields.add (juce::String (total));
        fields.add (juce::String (startTick));
        return fields.joinIntoString ("|");
    }

    inline void clearWeights (Zelvanto3AudioProcessor& p, const juce::String& prefix, juce::StringArray ids)
    {
        for (auto& id : ids)
            set (p, prefix + id, 0.0f);
    }

    inline const juce::StringArray pitchIds { "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b" };
    inline const juce::StringArray lengthIds { "dsq", "dsqd", "sq3", "sq", "sqd", "q3", "q", "qd", "c3", "c", "cd",
                                        "m3", "m", "md", "b3", "b" };

    struct FactoryPreset
    {
        const char* folder;   // empty: directly in the factory preset folder
        const char* name;
        const char* description;
        std::function<void (Zelvanto3AudioProcessor&)> setUp;
    };

    inline std::vector<FactoryPreset> factoryPresets()
    {
        return {
            { "", "Init", "The default settings: quavers on C4.", [] (Zelvanto3AudioProcessor&) {} },

            { "Bass", "Pulse Bass", "A driving A minor bass line in octaves 1 and 2, with rests, legato and a light 16th swing.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 30.0f);   // A Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.a", 127.0f); set (p, "n.e", 90.0f); set (p, "n.c", 60.0f);
                  set (p, "n.g", 40.0f);  set (p, "n.d", 30.0f);
                  // Octave weights get no clearWeights call, so o.4 is zeroed by a set of its own.
                  set (p, "o.4", 0.0f); set (p, "o.1", 60.0f); set (p, "o.2", 127.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.sq", 127.0f); set (p, "l.q", 80.0f); set (p, "l.qd", 40.0f);
                  set (p, "l.rest", 40.0f);
                  set (p, "l.leg.low", 60.0f); set (p, "l.leg.high", 90.0f);
                  set (p, "looplength", 8.0f);
                  set (p, "swingamount", 0.56f);
                  setCurve (p, "v", { { 0.55, 0.5 }, { 0.8, 0.15 }, { 0.95, 0.6 } });
              } },

            { "Chords", "Four Chord Track", "Sustained three- and four-note chords that follow a chord track: Am, F, C and G, one bar each.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 30.0f);   // A Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.a", 127.0f); set (p, "n.c", 127.0f); set (p, "n.e", 127.0f);
                  set (p, "p.1", 0.0f); set (p, "p.3", 127.0f); set (p, "p.4", 50.0f);
                  set (p, "o.3", 60.0f); set (p, "o.4", 127.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.m", 127.0f); set (p, "l.c", 50.0f); set (p, "l.md", 20.0f);
                  set (p, "l.leg.low", 95.0f); set (p, "l.leg.high", 100.0f);
                  set (p, "looplength", 16.0f);
                  setCurve (p, "v", { { 0.4, 0.45 }, { 0.7, 0.35 } });

                  // The chord track lives in plain state properties: four chord.N entries whose
                  // start ticks rise in steps of 3840, crds naming them by index, and selC set to
                  // 0.
                  auto& state = p.getValueTreeState().state;
                  state.setProperty ("chord.0", chordText ({ 0, 4, 9 }, 0), nullptr);       // Am (the base chord)
                  state.setProperty ("chord.1", chordText ({ 0, 5, 9 }, 3840), nullptr);    // F
                  state.setProperty ("chord.2", chordText ({ 0, 4, 7 }, 7680), nullptr);    // C
                  state.setProperty ("chord.3", chordText ({ 2, 7, 11 }, 11520), nullptr);  // G
                  state.setProperty ("crds", "0,1,2,3", nullptr);
                  state.setProperty ("selC", 0, nullptr);
              } },

            { "Melodic", "Cutoff Lead", "A D minor melody in semiquavers with lanes for filter cutoff (CC 74), resonance (CC 71) and the mod wheel.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 20.0f);   // D Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.d", 127.0f); set (p, "n.a", 110.0f); set (p, "n.f", 90.0f); set (p, "n.e", 70.0f);
                  set (p, "n.g", 60.0f);  set (p, "n.c", 60.0f);  set (p, "n.b", 30.0f);
                  set (p, "o.4", 127.0f); set (p, "o.5", 80.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.sq", 127.0f); set (p, "l.q", 80.0f); set (p, "l.qd", 30.0f); set (p, "l.sq3", 20.0f);
                  set (p, "l.rest", 20.0f);
                  set (p, "l.leg.low", 80.0f); set (p, "l.leg.high", 100.0f);
                  set (p, "looplength", 16.0f);
                  setCurve (p, "v", { { 0.5, 0.4 }, { 0.85, 0.2 } });

                  auto& state = p.getValueTreeState().state;
                  // Each lane's .c, .g and .d values go through set, while its controller number
                  // (cc.N.cc) is a state property written directly.
                  set (p, "cc.1.c", 90.0f); set (p, "cc.1.g", 60.0f); set (p, "cc.1.d", 64.0f);
                  state.setProperty ("cc.1.cc", 74, nullptr);
                  setCurve (p, "cc.1", { { 0.1, 0.9 }, { 0.6, 0.3 }, { 0.9, 0.1 } });

                  set (p, "cc.2.c", 40.0f); set (p, "cc.2.g", 20.0f); set (p, "cc.2.d", 30.0f);
                  state.setProperty ("cc.2.cc", 71, nullptr);
                  setCurve (p, "cc.2", { { 0.1, 0.8 }, { 0.35, 0.4 }, { 0.6, 0.8 } });

                  set (p, "mod.c", 50.0f); set (p, "mod.g", 80.0f); set (p, "mod.d", 0.0f);
                  setCurve (p, "mod", { { 0.0, 0.2 }, { 0.5, 0.7 }, { 1.0, 1.0 } });
              } },
        };
    }

    inline juce::File presetFile (const juce::File& presetFolder, const FactoryPreset& preset)
    {
        // An empty folder keeps the preset at the top; Pulse Bass ends up as Bass/Pulse
        // Bass.zv3pre under presetFolder.
        auto folder = juce::String (preset.folder).isEmpty() ? presetFolder : presetFolder.getChildFile (preset.folder);
        return folder.getChildFile (juce::String (preset.name) + ".zv3pre");
    }
}
