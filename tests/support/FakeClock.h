#pragma once
// The one clock of the tests: set by hand (`now`, Set), and, with stepSeconds, moving on by that much after
// every reading (a run whose stamps must differ).
#include "platform/DateTime.h"

namespace tarvo::testing {

inline platform::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return platform::EncodeDateTime({y, mo, d, h, mi, s, ms});
}

class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(platform::TDateTime start = 0) : now(start) {}

    platform::TDateTime Now() const override {
        const platform::TDateTime reading = now;
        now += stepSeconds / 86400.0;
        return reading;
    }
    void Set(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) { now = At(y, mo, d, h, mi, s, ms); }

    mutable platform::TDateTime now;
    double stepSeconds = 0;
};

} // namespace tarvo::testing
