// Processing time of an engine, measured with the standard processor-time
// clock. The clock's rate differs between runtimes (1000 ticks a second on
// Windows, a million on Linux), so ticks are kept as they come and turned
// into milliseconds with the runtime's own rate.
#pragma once

#include <cstdint>
#include <ctime>

class ProcessorClock {
 public:
    void Start() {
        started_ = std::clock();
        timing_ = started_ != std::clock_t(-1);
    }
    // Ends the interval begun by the last Start. The engine stops the clock
    // on every return from a step, also on returns that did no work; those
    // find no open interval and add nothing, so no time is counted twice.
    void Stop() {
        if (!timing_) return;
        timing_ = false;
        const std::clock_t now = std::clock();
        if (now != std::clock_t(-1) && now > started_) ticks_ += uint64_t(now - started_);
    }
    void Reset() {
        ticks_ = 0;
        timing_ = false;
    }
    int32_t Milliseconds() const {
        const double ms = double(ticks_) * 1000.0 / double(CLOCKS_PER_SEC);
        return ms >= 2147483647.0 ? INT32_MAX : int32_t(ms);
    }

 private:
    std::clock_t started_ = 0;
    bool timing_ = false;
    uint64_t ticks_ = 0;
};
