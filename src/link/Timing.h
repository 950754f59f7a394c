#pragma once

#include <chrono>

namespace kx4 {

using Millis = std::chrono::milliseconds;

// Every time-out and fixed pause of the protocols, in one place. Tests may shrink
// the table through ScopedTiming; a few tests pin the real values.
struct TimingTable {
    Millis pollInterval{10};          // longest sleep of one wait pass
    Millis linkTimeout{10000};        // TCP connect / disconnect wait
    Millis inUseHold{500};            // a probe connection the device server keeps this long is ours to use
    Millis connectRetryPause{500};    // between connects refused right after a setup write
    int connectRetries = 3;           // further connects after such a refusal
    Millis rwReply{1000};             // R/W command reply
    Millis enterBootModeReply{1500};  // program-mode entry reply
    Millis bootReply{1000};           // boot-mode acknowledgements and sized responses
    Millis memReadReply{3000};        // boot-mode memory read
    Millis matchLeadIn{100};          // pause before and after the bit-rate matching tries
    Millis matchInterval{50};         // between two 0x00 matching bytes
    int matchTries = 30;
    Millis bitRateSwitchPause{100};  // after the new-bit-rate acknowledgement
    Millis udpOpenPause{200};        // after opening the UDP endpoint
    Millis udpReply{1000};           // device-server UDP reply
    Millis udpBeforeWrite{100};      // between setup reply and setup write
    Millis udpSettle{1000};          // after the acknowledged setup write
    Millis udpReopen{3000};          // reopen loop bound
    Millis discoveryPace{4};         // between two device-information queries: a /24 in about a second
    Millis discoveryAnswers{2000};   // answers collected after the last query
};

const TimingTable& Timing();

// Replaces the timing table for the lifetime of the object (tests only).
class ScopedTiming {
public:
    explicit ScopedTiming(const TimingTable& table);
    ~ScopedTiming();
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    TimingTable saved_;
};

// A table with every wait shrunk, for fast tests against the simulated device.
TimingTable FastTiming();

}  // namespace kx4
