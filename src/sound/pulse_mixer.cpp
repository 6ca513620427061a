#include "sound/pulse_mixer.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <algorithm>
#include <climits>

namespace {

constexpr auto kOpenTimeout = std::chrono::seconds(2);
constexpr auto kOperationTimeout = std::chrono::seconds(2);
constexpr long long kFullScale = 65535;

// round(sum × PA_VOLUME_NORM / (65535 × count)) for a sum of `count` clamped values. 65535 is odd,
// so the exact quotient never ends in one half and rounding to nearest is unambiguous.
pa_volume_t ToPaVolume(long long sum, long long count) {
    const long long denominator = kFullScale * count;
    return static_cast<pa_volume_t>((sum * PA_VOLUME_NORM + denominator / 2) / denominator);
}

long long Clamp(long long value) {
    return std::clamp(value, 0LL, kFullScale);
}

// The sides as libpulse's own balance functions count them; libpulse does not export these tests.
bool OnLeft(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_LEFT || p == PA_CHANNEL_POSITION_REAR_LEFT ||
           p == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_LEFT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_LEFT || p == PA_CHANNEL_POSITION_TOP_REAR_LEFT;
}

bool OnRight(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_RIGHT || p == PA_CHANNEL_POSITION_REAR_RIGHT ||
           p == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_RIGHT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_RIGHT || p == PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
}

}  // namespace

PulseMixer::~PulseMixer() {
    Close();
}

template <typename Done>
bool PulseMixer::RunUntil(Done done, Clock::time_point deadline) {
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // pa_mainloop_iterate would block without bound; prepare/poll/dispatch takes a time-out.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        const int timeout = static_cast<int>(std::min<long long>(left.count() + 1, INT_MAX));
        if (pa_mainloop_prepare(loop_, timeout) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

bool PulseMixer::Await(pa_operation* op, Clock::time_point deadline) {
    if (!op) return false;
    const bool finished = RunUntil(
        [&] {
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        },
        deadline);
    const bool done = finished && pa_operation_get_state(op) == PA_OPERATION_DONE;
    // A cancelled operation never calls back into this object after it has gone.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

bool PulseMixer::OpenMixer(int /*selector*/) {
    Close();
    const auto deadline = Clock::now() + kOpenTimeout;
    loop_ = pa_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tamboro");
    // NOAUTOSPAWN: starting a sound server is not this program's business, and it could block.
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Close();
        return false;
    }
    const bool ready = RunUntil(
        [this] {
            const auto state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        Close();
        return false;
    }

    // "@DEFAULT_SINK@" resolves on the server, in one round trip; the reply names the real sink.
    sinkFound_ = false;
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* mixer = static_cast<PulseMixer*>(self);
        if (eol || !info || mixer->sinkFound_) return;
        mixer->sinkName_ = info->name;
        mixer->channelMap_ = info->channel_map;
        mixer->sinkFound_ = true;
    };
    if (!Await(pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", onSink, this),
               deadline) ||
        !sinkFound_ || !pa_channel_map_valid(&channelMap_)) {
        Close();
        return false;
    }
    opened_ = true;
    return true;
}

void PulseMixer::SetMixerVolume(long long left, long long right) {
    if (!opened_) return;
    const long long l = Clamp(left), r = Clamp(right);
    // One value per channel of the sink's own map: the server refuses a volume of any other size.
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = channelMap_.channels;
    for (unsigned i = 0; i < channelMap_.channels; ++i) {
        const auto position = channelMap_.map[i];
        if (OnLeft(position))
            volume.values[i] = ToPaVolume(l, 1);
        else if (OnRight(position))
            volume.values[i] = ToPaVolume(r, 1);
        else
            volume.values[i] = ToPaVolume(l + r, 2);
    }
    Await(
        pa_context_set_sink_volume_by_name(context_, sinkName_.c_str(), &volume, nullptr, nullptr),
        Clock::now() + kOperationTimeout);
}

void PulseMixer::SetMixerMute(bool on) {
    if (!opened_) return;
    Await(
        pa_context_set_sink_mute_by_name(context_, sinkName_.c_str(), on ? 1 : 0, nullptr, nullptr),
        Clock::now() + kOperationTimeout);
}

void PulseMixer::FinishMixer(int /*selector*/) {
    Close();
}

void PulseMixer::Close() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
    opened_ = false;
    sinkFound_ = false;
    sinkName_.clear();
    channelMap_ = {};
}
