// A glide worked out change by change must send exactly the offsets and values,
// and end exactly where, adding its step one tick at a time does.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <juce_core/juce_core.h>

#include "engine/GlideWalk.h"
#include "AwkwardFloatSteps.h"

namespace
{
    struct Glide
    {
        std::vector<std::pair<int, int>> sent;
        int last = -1, current = -1;

        bool operator== (const Glide& other) const
        {
            return sent == other.sent && last == other.last && current == other.current;
        }
    };

    Glide tickByTick (float start, float delta, int target, int span, int lastOffset, int last)
    {
        Glide g;
        int previous = last, value = last;

        for (int offset = 0; offset < span; ++offset)
        {
            value = offset == span - 1 ? target : (int) start;
            if (value != previous)
            {
                g.sent.emplace_back (offset, value);
                last = value;
            }
            previous = value;
            start += delta;
            if (lastOffset != -1 && offset >= lastOffset + 1)
                break;
        }

        g.last = last;
        g.current = value;
        return g;
    }

    Glide walked (float start, float delta, int target, int span, int lastOffset, int last)
    {
        Glide g;
        g.current = GlideWalk::walk (start, delta, target, span, lastOffset, last,
                                     [&g] (int offset, int value) { g.sent.emplace_back (offset, value); });
        g.last = last;
        return g;
    }

    /** Takes a run of messages, one at each offset, as a whole where the walk has one. */
    struct TakesRuns
    {
        void operator() (int offset, int value)     { glide.sent.emplace_back (offset, value); }

        template <typename ValueOf>
        void emitEachOffset (int first, int count, ValueOf valueOf)
        {
            for (int i = 0; i < count; ++i)
                glide.sent.emplace_back (first + i, valueOf (i));
        }

        Glide& glide;
    };

    Glide walkedInRuns (float start, float delta, int target, int span, int lastOffset, int last)
    {
        Glide g;
        g.current = GlideWalk::walk (start, delta, target, span, lastOffset, last, TakesRuns { g });
        g.last = last;
        return g;
    }

    void expectSameGlide (float start, float delta, int target, int span, int lastOffset, int last)
    {
        const auto expected = tickByTick (start, delta, target, span, lastOffset, last);
        const auto where = [&] { return "start " + std::to_string (start) + ", delta " + std::to_string (delta)
                                        + ", span " + std::to_string (span) + ", last offset " + std::to_string (lastOffset); };

        for (const auto& got : { walked (start, delta, target, span, lastOffset, last),
                                 walkedInRuns (start, delta, target, span, lastOffset, last) })
        {
            ASSERT_EQ (got.sent.size(), expected.sent.size()) << where();
            ASSERT_TRUE (got == expected) << where();
        }
    }
}

TEST (GlideWalk, LanesGlidesSendWhatAddingTickByTickSends)
{
    juce::Random random (20261214);

    for (int i = 0; i < 20000; ++i)
    {
        // Controller values 0 to 127, or pitch bends in steps of 128 (from the centre
        // or a default); spans of every length a step has, and shorter than the
        // loop's rest now and then.
        const auto bend = random.nextBool();
        const auto start = bend ? (random.nextBool() ? 8192.0f : (float) (random.nextInt (128) * 128)) : (float) random.nextInt (128);
        const auto target = bend ? random.nextInt (128) * 128 : random.nextInt (128);
        const auto span = 1 + random.nextInt (random.nextBool() ? 3840 : 40);
        const auto lastOffset = random.nextInt (4) == 0 ? random.nextInt (span + 2) - 1 : -1;
        const auto last = random.nextInt (5) == 0 ? -1 : (int) start + random.nextInt (3) - 1;

        expectSameGlide (start, ((float) target - start) / (float) span, target, span, lastOffset, last);
    }
}

TEST (GlideWalk, TiesZeroNegativesAndBinadeEdgesGoAsTickByTickToo)
{
    juce::Random random (99);
    const float starts[] { 0.0f, -0.0f, 1.0f, 2.0f, 4.0f, 64.0f, 127.0f, 128.0f, 8192.0f, 16384.0f, 3.0e7f,
                           1.0e-40f, 0.75f, 0.5f, 3.99999976f, -3.5f, -0.25f, 0.0001f };

    for (auto start : starts)
    {
        // Besides the awkward steps, steps of a whole value or more, which change
        // it at every tick.
        auto deltas = awkwardStepsFrom (start);
        deltas.insert (deltas.end(), { 1.0f, -1.0f, 2.5f, -7.75f, 100.0f });

        for (auto delta : deltas)
            for (auto lastOffset : { -1, 0, 1, 1500, 2998 })
                expectSameGlide (start, delta, (int) start + 5, 3000, lastOffset, (int) start);

        for (int i = 0; i < 200; ++i)
        {
            const auto delta = (float) ((random.nextDouble() - 0.5) * std::pow (2.0, random.nextInt (40) - 30));
            expectSameGlide (start, delta, 17, 1 + random.nextInt (2000), -1, -1);
        }
    }
}
