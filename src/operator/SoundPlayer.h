#pragma once

namespace kx4 {

enum class ResultSound { Success, Failure };  // "Sound_ring5" / "Sound_alarm1"

// Plays a result sound asynchronously. A missing audio device plays nothing; it
// never blocks or fails the caller.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(ResultSound sound) = 0;
};

}  // namespace kx4
