/*
 * Supplies tests with a platform::Clock whose Now returns the last time stored in now, and an At
 * helper that encodes a date exactly as Set does.
 */
#pragma once
// A clock the test sets by hand.
#include "platform/DateTime.h"

namespace tarvo::schedule::teste {

class FixedClock final : public platform::Clock {
public:
    platform::TDateTime Now() const override { return now; }
    void Set(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        now = platform::EncodeDateTime({y, mo, d, h, mi, s, ms});
    }
    // Starts at 0 until set.
    platform::TDateTime now = 0;
};

inline platform::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return platform::EncodeDateTime({y, mo, d, h, mi, s, ms});
}

} // namespace tarvo::schedule::teste
