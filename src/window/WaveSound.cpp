/*
 * Decodes uncompressed PCM WAVE bytes into a Qt audio format plus raw samples, and plays one of
 * two sounds decoded once at construction on the default output. ParseWave walks the chunks after
 * the RIFF header, taking the format from "fmt " and stopping at the first "data". On each Play
 * the player replaces any running sink with a new one that pulls the samples from one shared
 * QBuffer.
 */
#include "WaveSound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

namespace kx4 {
namespace {

constexpr qsizetype kRiffHeaderBytes = 12;  // "RIFF", size, "WAVE"
constexpr qsizetype kChunkHeaderBytes = 8;  // id, size
constexpr qsizetype kPcmFormatBytes = 16;
constexpr quint16 kPcmFormatTag = 1;

// Little-endian fields; callers have checked that the bytes are there.
quint32 LittleEndian(const QByteArray& bytes, qsizetype at, int count)
{
    // Bytes are folded from the highest address down, so the pair 0x34 0x12 gives 0x1234.
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    }
    return value;
}

quint16 U16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>(LittleEndian(bytes, at, 2));
}

quint32 U32(const QByteArray& bytes, qsizetype at)
{
    return LittleEndian(bytes, at, 4);
}

std::optional<QAudioFormat::SampleFormat> SampleFormatOf(int bits)
{
    switch (bits) {
        case 8:
            return QAudioFormat::UInt8;
        case 16:
            return QAudioFormat::Int16;
        case 32:
            return QAudioFormat::Int32;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<WaveData> ParseWave(const QByteArray& file)
{
    if (file.size() < kRiffHeaderBytes || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::optional<QAudioFormat> format;
    // The walk goes on while a full 8-byte chunk header fits; trailing bytes too short for one end
    // it with no data found.
    for (qsizetype at = kRiffHeaderBytes; at + kChunkHeaderBytes <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = U32(file, at + 4);
        const qsizetype body = at + kChunkHeaderBytes;
        // The loop condition keeps body within the file size, so this subtraction cannot go
        // negative.
        if (size > static_cast<quint64>(file.size() - body)) {
            return std::nullopt;  // a chunk running past the end of the file
        }
        if (id == "fmt ") {
            // Only format tag 1 (integer PCM) is taken; the bits per sample sit 14 bytes into the
            // chunk body.
            if (size < kPcmFormatBytes || U16(file, body) != kPcmFormatTag) {
                return std::nullopt;
            }
            const int channels = U16(file, body + 2);
            const int rate = static_cast<int>(U32(file, body + 4));
            const auto sampleFormat = SampleFormatOf(U16(file, body + 14));
            if (channels <= 0 || rate <= 0 || !sampleFormat) {
                return std::nullopt;
            }
            QAudioFormat f;
            f.setChannelCount(channels);
            f.setSampleRate(rate);
            f.setSampleFormat(*sampleFormat);
            format = f;
        } else if (id == "data") {
            // A "data" chunk that comes before any "fmt " chunk fails the parse.
            if (!format) {
                return std::nullopt;
            }
            return WaveData{*format, file.mid(body, static_cast<qsizetype>(size))};
        }
        // For example, a 3-byte chunk whose header starts at 12 puts the next header at 12 + 8 + 3
        // + 1 = 24.
        at = body + static_cast<qsizetype>(size) + (size % 2);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

WaveSoundPlayer::WaveSoundPlayer(const QByteArray& successWave, const QByteArray& failureWave)
    : success_(ParseWave(successWave)), failure_(ParseWave(failureWave))
{
}

WaveSoundPlayer::~WaveSoundPlayer()
{
    if (sink_) {
        sink_->stop();
    }
}

bool WaveSoundPlayer::Playing() const
{
    return sink_ && sink_->state() == QAudio::ActiveState;
}

void WaveSoundPlayer::Play(ResultSound sound)
{
    const std::optional<WaveData>& wave = sound == ResultSound::Success ? success_ : failure_;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    // The old sink is stopped even when the new sound cannot be played, so a failed Play still
    // silences the previous sound.
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    if (!wave || output.isNull() || !output.isFormatSupported(wave->format)) {
        return;
    }
    // QBuffer ignores setData while it is open, so it is closed first; the sink that was reading
    // it is already destroyed above.
    playing_.close();
    playing_.setData(wave->samples);
    playing_.open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(output, wave->format);
    sink_->start(&playing_);  // pulls from the buffer as the device needs it; returns at once
}

}  // namespace kx4
