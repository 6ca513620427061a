#pragma once

// The system audio mixer: every change is one open, one set, one finish; nothing stays open.
class Mixer {
  public:
    virtual ~Mixer() = default;
    // Connects and finds the default output; false when there is none. The selector is always 4.
    virtual bool OpenMixer(int selector) = 0;
    // Master volume of the left-side and right-side channels, 0..65535 being 0..100 %; larger
    // values are clamped to 100 %.
    virtual void SetMixerVolume(long long left, long long right) = 0;
    virtual void SetMixerMute(bool on) = 0;
    // Disconnects. The selector is always 2.
    virtual void FinishMixer(int selector) = 0;
};
