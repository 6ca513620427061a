#pragma once

#include <pulse/channelmap.h>

#include <chrono>
#include <string>

#include "sound/mixer.h"

struct pa_mainloop;
struct pa_context;
struct pa_operation;

// The mixer on a PulseAudio server (PulseAudio itself or PipeWire's pulse server): the server named
// by the environment (PULSE_SERVER, client.conf), its default sink. Every wait is bounded, so a
// missing or silent server never blocks the caller for more than a couple of seconds.
class PulseMixer : public Mixer {
  public:
    PulseMixer() = default;
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    // Connects and looks up the default sink's name and channel map; false when no server answers
    // within 2 s or it has no sink. The selector is not used.
    bool OpenMixer(int selector) override;
    // Left-side channels at `left`, right-side ones at `right`, all others (centre, LFE, mono,
    // aux) at their mean; 65535 is 100 %, larger values are 100 %, negative ones 0.
    void SetMixerVolume(long long left, long long right) override;
    void SetMixerMute(bool on) override;
    // Disconnects and frees everything. The selector is not used.
    void FinishMixer(int selector) override;

  private:
    using Clock = std::chrono::steady_clock;
    template <typename Done>
    bool RunUntil(Done done, Clock::time_point deadline);
    bool Await(pa_operation* op, Clock::time_point deadline);
    void Close();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::string sinkName_;
    pa_channel_map channelMap_{};
    bool sinkFound_ = false;
    bool opened_ = false;
};
