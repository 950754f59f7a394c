#pragma once

#include "SoundPlayer.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>

#include <memory>
#include <optional>

class QAudioSink;

namespace kx4 {

// The PCM samples of a RIFF/WAVE file and their format.
struct WaveData {
    QAudioFormat format;
    QByteArray samples;
};

// Reads the "fmt " and "data" chunks of an uncompressed PCM WAVE file (8, 16 or 32
// bits, any channel count and rate). Nothing when the data is not such a file.
std::optional<WaveData> ParseWave(const QByteArray& file);

// Plays the two result sounds from memory on the default audio output,
// asynchronously. Without an audio output, or with a sound it cannot decode, it
// plays nothing and never blocks or fails the caller.
class WaveSoundPlayer final : public SoundPlayer {
public:
    // The WAVE files are kept in memory for the life of the player.
    WaveSoundPlayer(const QByteArray& successWave, const QByteArray& failureWave);
    ~WaveSoundPlayer() override;
    WaveSoundPlayer(const WaveSoundPlayer&) = delete;
    WaveSoundPlayer& operator=(const WaveSoundPlayer&) = delete;

    void Play(ResultSound sound) override;
    // A sound is going out to the audio device.
    bool Playing() const;

private:
    std::optional<WaveData> success_;
    std::optional<WaveData> failure_;
    QBuffer playing_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace kx4
