// A JACK client that turns the JACK transport into a MIDI clock on its port "out":
// Start (or Continue) in the first rolling cycle, a Timing Clock at every 24th of
// a beat of the transport's own frame position, Stop in the first stopped cycle.
// Recorded next to a plug-in's output, the clock tells at which transport frame
// each of the plug-in's events came, independently of the plug-in and its host.
//
// With --stop-beat B it also stops the transport once the transport reaches beat
// B, so a run ends at a known place in the loop instead of wherever a sleep ends.
//
//     zv3_transport_clock NAME BPM [--stop-beat B]
//
// The tempo is the timebase master's when it gives one, else BPM. Prints
// "ready" once its port exists and "stopped" once it has sent the Stop; ends on
// SIGTERM or SIGINT.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    double fallbackBpm = 120.0;
    double stopBeat = -1.0;
    bool wasRolling = false;
    bool stopRequested = false;
    std::atomic<bool> quit { false };
    std::atomic<bool> stopSent { false };

    void put (void* buffer, jack_nframes_t offset, unsigned char byte)
    {
        jack_midi_event_write (buffer, offset, &byte, 1);
    }

    int process (jack_nframes_t numFrames, void*)
    {
        auto* buffer = jack_port_get_buffer (port, numFrames);
        jack_midi_clear_buffer (buffer);

        jack_position_t pos;
        const auto state = jack_transport_query (client, &pos);
        const bool rolling = state == JackTransportRolling;

        if (rolling)
        {
            if (! wasRolling)
                put (buffer, 0, pos.frame == 0 ? 0xfa : 0xfb);

            const auto bpm = (pos.valid & JackPositionBBT) != 0 && pos.beats_per_minute > 0.0
                                 ? pos.beats_per_minute : fallbackBpm;
            const auto framesPerClock = (double) pos.frame_rate * 60.0 / (bpm * 24.0);
            const auto first = (long long) std::floor (pos.frame / framesPerClock) - 1;

            for (auto k = std::max (0LL, first);; ++k)
            {
                const auto at = std::llround ((double) k * framesPerClock);
                if (at >= (long long) pos.frame + numFrames)
                    break;
                if (at >= (long long) pos.frame)
                    put (buffer, (jack_nframes_t) (at - pos.frame), 0xf8);
            }

            if (stopBeat >= 0.0 && ! stopRequested)
            {
                const auto stopFrame = stopBeat * framesPerClock * 24.0;
                if (stopFrame < (double) pos.frame + numFrames)
                {
                    jack_transport_stop (client);
                    stopRequested = true;
                }
            }
        }
        else if (wasRolling && state == JackTransportStopped)
        {
            put (buffer, 0, 0xfc);
            stopSent = true;
        }

        if (state == JackTransportStopped || rolling)
            wasRolling = rolling;

        return 0;
    }

    void onSignal (int)
    {
        quit = true;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s NAME BPM [--stop-beat B]\n", argv[0]);
        return 2;
    }

    fallbackBpm = std::atof (argv[2]);
    for (int i = 3; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--stop-beat") == 0)
            stopBeat = std::atof (argv[++i]);

    jack_status_t status;
    client = jack_client_open (argv[1], (jack_options_t) (JackNoStartServer | JackUseExactName), &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open JACK client %s (status 0x%x)\n", argv[1], (unsigned) status);
        return 1;
    }

    port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr || jack_set_process_callback (client, process, nullptr) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot set up the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    std::signal (SIGTERM, onSignal);
    std::signal (SIGINT, onSignal);
    std::printf ("ready\n");
    std::fflush (stdout);

    for (bool told = false; ! quit; usleep (20000))
    {
        if (stopSent && ! told)
        {
            std::printf ("stopped\n");
            std::fflush (stdout);
            told = true;
        }
    }

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
