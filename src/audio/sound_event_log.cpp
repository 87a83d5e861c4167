// The log of started sound events that scripted runs check.
#include <cstdio>
#include <stdexcept>

#include "audio/audio_services.h"
#include "audio/sound_events.h"

// Gathers started events and tallies them for a check. A run calls ResetSoundEventLog first, which
// also switches logging on, then plays its events and asks ExpectSoundEventCount for each tally it
// wants confirmed.
std::vector<SoundEventRecord> gSoundEventLog;
bool gSoundEventLogging = false;
bool gSoundEventLogOverflowed = false;

void ResetSoundEventLog()
{
    gSoundEventLogging = true;
    gSoundEventLog.clear();
    gSoundEventLogOverflowed = false;
}

void ExpectSoundEventCount(uint32_t sound, long rate, long volume, long loop, long expected)
{
    // A full log that dropped records cannot prove a count, least of all 0.
    if (gSoundEventLogOverflowed && gSoundEventLog.size() >= SOUND_EVENT_LOG_LIMIT)
        throw std::runtime_error("Sound event log overflowed (4096 records)");
    long count = 0;
    // The sound number must match exactly, while a negative filter matches everything: rate -1
    // with volume 127 counts that sound at full volume whatever its rate.
    for (const SoundEventRecord& e : gSoundEventLog)
        count += e.sound == sound && (rate < 0 || e.rateHz == rate) && (volume < 0 || e.volume == volume) &&
                 (loop < 0 || e.loop == loop);
    if (count != expected) {
        std::printf("Sound %u / %ld Hz: expected %ld, got %ld\n", sound, rate, expected, count);
        // Flushed before the throw, so the line is out even if the exception ends the process.
        std::fflush(stdout);
        throw std::runtime_error("PC sound event mismatch");
    }
    std::printf("PASS sound %u: %ld Hz, volume %ld, loop %ld, count %ld\n", sound, rate, volume, loop, count);
    std::fflush(stdout);
}
