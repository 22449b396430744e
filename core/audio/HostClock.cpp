#include "HostClock.h"

void HostClock::reset (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    current = {};
    lastReport = {};
    lastBlockSamples = 0;
}

double HostClock::positionFrom (const juce::AudioPlayHead::PositionInfo& info, const Position& pos) const
{
    const auto quartersPerBar = pos.numerator * 4.0 / (double) pos.denominator;
    const auto ppq = info.getPpqPosition();
    const auto bar = info.getBarCount();

    if (ppq.hasValue() && std::isfinite (*ppq))
    {
        // A beat inside the bar passed off as the position: the bar count says the
        // position must lie further on.
        if (bar.hasValue() && *bar > 0 && *ppq < quartersPerBar)
            return (double) *bar * quartersPerBar + *ppq;

        return *ppq;
    }

    if (const auto samples = info.getTimeInSamples())
        return (double) *samples / sampleRate * pos.bpm / 60.0;

    return current.ppq;
}

HostClock::Position HostClock::advance (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, int numSamples)
{
    // Where the previous block's position leads by now.
    const auto runOn = [this] (double ppq)
    {
        return ppq + (double) lastBlockSamples / sampleRate * current.bpm / 60.0;
    };

    Report report;
    if (info.hasValue())
    {
        report.present = true;
        report.timeInSamples = info->getTimeInSamples().orFallback (-1);
        report.ppq = info->getPpqPosition().orFallback (-1.0);
        report.bpm = info->getBpm().orFallback (0.0);
        report.bar = info->getBarCount().orFallback (-1);
        report.isPlaying = info->getIsPlaying();

        // A host that is stopped reports the same position again and again; a
        // time signature changed meanwhile makes it a new report.
        if (const auto sig = info->getTimeSignature())
        {
            report.numerator = sig->numerator;
            report.denominator = sig->denominator;
        }
    }

    if (! report.present)
    {
        // No word from the host: keep the last known position, running on while playing.
        if (current.valid && current.isPlaying)
            current.ppq = runOn (current.ppq);
    }
    else if (current.valid && report.sameAs (lastReport))
    {
        // A repeated report describes a past block; run on from where we were.
        if (current.isPlaying)
            current.ppq = runOn (current.ppq);
    }
    else
    {
        Position next = current;

        if (report.bpm > 0.0 && std::isfinite (report.bpm))
            next.bpm = report.bpm;

        if (const auto sig = info->getTimeSignature())
        {
            next.timeSignatureReported = true;
            if (sig->numerator >= 1 && sig->numerator <= 1000)
                next.numerator = sig->numerator;
            if (sig->denominator >= 1 && sig->denominator <= 1000)
                next.denominator = sig->denominator;
        }

        next.isPlaying = report.isPlaying;
        next.ppq = positionFrom (*info, next);
        next.valid = true;
        current = next;
    }

    lastReport = report;
    lastBlockSamples = numSamples;
    return current;
}
