#pragma once

#include <cmath>
#include <vector>

/** Steps that are hard to add exactly to `start` again and again: half a float
    unit of its binade and odd multiples of it (ties, which round to even), a hair
    either side of half a unit, quarters and whole units, zero, and ordinary and
    tiny steps of both signs. */
inline std::vector<float> awkwardStepsFrom (float start)
{
    int exponent = 0;
    std::frexp (std::abs (start) > 0.0f ? start : 1.0f, &exponent);
    const auto unit = std::ldexp (1.0f, exponent - 24);

    return { unit / 2, -unit / 2, 3 * unit / 2, -3 * unit / 2, 5 * unit / 2,
             std::nextafter (unit / 2, 1.0f), std::nextafter (unit / 2, 0.0f),
             unit / 4, -unit / 4, unit, -unit, 0.0f, 1.0f / 3.0f, -1.0f / 3.0f,
             1.0e-7f, -1.0e-7f, 0.1f, -0.1f, 1.0e-30f };
}
