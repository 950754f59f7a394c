// Build-time generator of the embedded resources: the raw firmware image of the
// 256K flash window, the two result sounds and the version text. Deterministic:
// the same build always embeds the same bytes.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWindowStart = 0xFFFC0000;
constexpr std::size_t kImageSize = 0x40000;   // 256 KiB
constexpr std::size_t kProgramEnd = 0x14CE0;  // program and constant data end here
constexpr std::size_t kEntryCodeOffset = 0x100;
constexpr std::size_t kVersionOffset = 0x120;
constexpr std::size_t kIdBytesOffset = 0x3BF7E;
constexpr std::size_t kVectorOffset = 0x3BF80;
constexpr std::size_t kBootAreaOffset = 0x3C000;  // top 16 KiB, kept by the R/W's own boot code

// Small deterministic generator (xorshift32).
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

private:
    std::uint32_t state_;
};

void PutText(std::vector<std::uint8_t>& image, std::size_t offset, const std::string& text, bool terminate)
{
    std::memcpy(image.data() + offset, text.data(), text.size());
    if (terminate) {
        image[offset + text.size()] = 0x00;
    }
}

void PutWordLE(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Instruction-like content: short opcode runs with operands, branch targets
// inside the window, literal pools; no long 0xFF runs inside a function.
void FillFunction(std::vector<std::uint8_t>& image, std::size_t from, std::size_t to, Random& rnd)
{
    static constexpr std::array<std::uint8_t, 16> kOpcodes{0x66, 0x75, 0xFB, 0xEF, 0x7E, 0x3E, 0xCF, 0x62,
                                                           0x05, 0x2E, 0x60, 0xEC, 0xFC, 0x71, 0x02, 0x7F};
    std::size_t at = from;
    while (at < to) {
        const std::uint32_t kind = rnd.Below(8);
        if (kind == 0 && at + 4 <= to) {  // absolute call target inside the window
            PutWordLE(image, at, kWindowStart + (rnd.Below(static_cast<std::uint32_t>(kProgramEnd)) & ~3U));
            at += 4;
        } else {
            image[at++] = kOpcodes[rnd.Below(kOpcodes.size())];
            const std::uint32_t operands = rnd.Below(4);
            for (std::uint32_t k = 0; k < operands && at < to; ++k) {
                image[at++] = static_cast<std::uint8_t>(rnd.Below(0xFF));  // never 0xFF
            }
        }
    }
    if (to > from) {
        image[to - 1] = 0x02;  // rts
    }
}

std::vector<std::uint8_t> MakeFirmwareImage()
{
    std::vector<std::uint8_t> image(kImageSize, 0xFF);
    Random rnd(0x4B583421U);

    // Program area: functions separated by erased gaps, some of them whole
    // 256-byte units, so a programmer that skips blank units has work to skip.
    std::size_t at = 0x200;
    while (at < 0x10000) {
        const std::size_t length = 0x80 + rnd.Below(0x600);
        const std::size_t end = std::min<std::size_t>(at + length, 0x10000);
        FillFunction(image, at, end, rnd);
        at = end + (rnd.Below(6) == 0 ? 0x300 + rnd.Below(0x400) : rnd.Below(0x20));
    }
    // Constant data: message table and lookup tables up to the end of the program.
    static const char* const kMessages[] = {"KX4 N468 RFID READER/WRITER",
                                            "ISO15693",
                                            "ISO14443A",
                                            "FeliCa",
                                            "EEPROM CHECKSUM ERROR",
                                            "ANTENNA OPEN",
                                            "RF POWER LOW",
                                            "COMMAND OK",
                                            "FRAME ERROR",
                                            "TIME OUT"};
    at = 0x10000;
    for (int round = 0; round < 12; ++round) {
        for (const char* text : kMessages) {
            PutText(image, at, text, true);
            at += std::strlen(text) + 1;
        }
    }
    while (at < kProgramEnd) {
        image[at] = static_cast<std::uint8_t>((at * 7 + (at >> 8)) & 0xFE);
        ++at;
    }

    // Header of the firmware: the program-mode entry code and the version record.
    std::fill(image.begin(), image.begin() + 0x200, 0xFF);
    PutText(image, kEntryCodeOffset, "408351976", true);
    PutText(image, kVersionOffset, "ROMVER:N468-2.00", true);

    image[kIdBytesOffset] = 0x56;
    image[kIdBytesOffset + 1] = 0x13;
    // 32 little-endian vector words; the last is the window start (reset entry).
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint32_t word =
            (i % 3 == 1) ? 0xFFFFFFFFU : kWindowStart + 0x200 + 0x40 * static_cast<std::uint32_t>(i);
        PutWordLE(image, kVectorOffset + 4 * i, word);
    }
    PutWordLE(image, kVectorOffset + 4 * 31, kWindowStart);
    std::fill(image.begin() + kBootAreaOffset, image.end(), 0x00);
    return image;
}

void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// 16-bit mono PCM WAVE of a sequence of tones.
struct Tone {
    double hz;
    double seconds;
    bool square;
};

std::vector<std::uint8_t> MakeWave(const std::vector<Tone>& tones)
{
    constexpr std::uint32_t kRate = 22050;
    std::vector<std::int16_t> samples;
    for (const Tone& tone : tones) {
        const auto count = static_cast<std::size_t>(tone.seconds * kRate);
        for (std::size_t n = 0; n < count; ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double envelope = std::exp(-3.0 * t / tone.seconds) * std::min(1.0, n / 200.0);
            double v = tone.hz > 0 ? std::sin(2 * std::numbers::pi * tone.hz * t) : 0.0;
            if (tone.square) {
                v = v >= 0 ? 0.6 : -0.6;
            }
            samples.push_back(static_cast<std::int16_t>(v * envelope * 12000));
        }
    }
    std::vector<std::uint8_t> out;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    for (char c : std::string("RIFF"))
        out.push_back(static_cast<std::uint8_t>(c));
    PutLE(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<std::uint8_t>(c));
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);  // PCM
    PutLE(out, 1, 2);  // mono
    PutLE(out, kRate, 4);
    PutLE(out, kRate * 2, 4);
    PutLE(out, 2, 2);
    PutLE(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(static_cast<std::uint8_t>(c));
    PutLE(out, dataBytes, 4);
    for (std::int16_t s : samples)
        PutLE(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_resources OUTDIR VERSION\n";
        return 64;
    }
    const std::string dir = argv[1];
    const std::string version = argv[2];
    const bool ok =
        WriteFile(dir + "/HexData1.bin", MakeFirmwareImage()) &&
        WriteFile(dir + "/Sound_ring5.wav",
                  MakeWave({{1318.5, 0.25, false}, {1760.0, 0.25, false}, {2093.0, 0.45, false}})) &&
        WriteFile(
            dir + "/Sound_alarm1.wav",
            MakeWave({{440, 0.2, true}, {0, 0.08, false}, {440, 0.2, true}, {0, 0.08, false}, {330, 0.4, true}})) &&
        WriteFile(dir + "/version.txt", std::vector<std::uint8_t>(version.begin(), version.end()));
    if (!ok) {
        std::cerr << "make_resources: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
