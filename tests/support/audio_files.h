#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// A 16-bit PCM stereo WAV of `frames` frames, both channels `sample(i)` at frame i, as bytes.
template <typename Sample>
inline std::string MakeStereoWav(uint32_t frames, int rate, Sample sample) {
    const uint16_t channels = 2, bits = 16;
    const uint32_t dataBytes = frames * channels * bits / 8;
    std::string out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    out += "RIFF";
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * channels * bits / 8);
    put16(channels * bits / 8);
    put16(bits);
    out += "data";
    put32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t s = sample(i);
        put16(static_cast<uint16_t>(s));
        put16(static_cast<uint16_t>(s));
    }
    return out;
}

// A 16-bit PCM stereo WAV with a sine tone, as bytes: enough for a real player to decode.
inline std::string MakeSineWav(double seconds, double frequency = 440.0, int rate = 44100) {
    return MakeStereoWav(static_cast<uint32_t>(seconds * rate), rate, [&](uint32_t i) {
        return static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate));
    });
}
