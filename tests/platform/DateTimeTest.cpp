/*
 * Tests TDateTime, a count of days from 1899-12-30 whose fraction is the time of day. The cases
 * cover encoding and decoding of parts, millisecond conversion and rounding, formatting under the
 * C locale, parsing times of day, the packed DOS date and time, and time_t and clock conversions.
 * Worked values pin the epoch: 1899-12-30 is 0 and 1900-01-01 is 2.
 */
#include "platform/DateTime.h"
#include "support/ScopedEnv.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace tarvo::platform;
using tarvo::testing::ScopedEnv;

namespace {

TEST(DateTime, DayNumbersOfKnownDates) {
    struct Case {
        DateParts parts;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{2000, 1, 1, 6, 0, 0, 0}, 36526.25},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, // before the epoch the fraction still counts forward
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value) << c.value;
        const DateParts d = DecodeDateTime(c.value);
        EXPECT_EQ(d.year, c.parts.year);
        EXPECT_EQ(d.month, c.parts.month);
        EXPECT_EQ(d.day, c.parts.day);
        // Only the date and hour are compared here. The next test covers minutes down to
        // milliseconds.
        EXPECT_EQ(d.hour, c.parts.hour);
    }
}

TEST(DateTime, MillisecondsSurviveEncodeAndDecode) {
    const DateParts cases[] = {
        {2024, 2, 29, 23, 59, 59, 999}, {2026, 12, 15, 0, 0, 0, 1},      {2026, 12, 31, 0, 0, 0, 0},
        {1980, 1, 1, 12, 34, 56, 789},  {9999, 12, 31, 23, 59, 59, 998}, {2100, 3, 1, 1, 2, 3, 4},
    };
    for (const auto &p : cases) {
        const TDateTime value = EncodeDateTime(p);
        const DateParts d = DecodeDateTime(value);
        EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond),
                  std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond));
        EXPECT_EQ(FromMilliseconds(ToMilliseconds(value)), value);
    }
}

TEST(DateTime, MidnightAndRoundingToTheNextDay) {
    const TDateTime midnight = EncodeDateTime({2026, 1, 1, 0, 0, 0, 0});
    // 2000-01-01 is 36526. Adding 26 years with seven leap days, 26*365+7 = 9497, gives 46023.
    EXPECT_EQ(midnight, 46023.0);
    // Equal lengths at midnight and noon show the hour is printed as 00 rather than dropped.
    EXPECT_EQ(FormatLongTime(midnight).size(), FormatLongTime(midnight + 0.5).size());
    // 0.4 ms before midnight rounds to the next day's midnight.
    const DateParts d = DecodeDateTime(midnight - 0.4 / kMsPerDay);
    // Decoding rounds to the nearest millisecond, so 23:59:59.9996 on the last day of 2025 becomes
    // 2026-01-01 00:00:00.000.
    EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.millisecond), std::make_tuple(2026, 1, 1, 0, 0));
    EXPECT_EQ(ToMilliseconds(EncodeTime(0, 0, 1, 500)), 1500);
    // Day -1 is -86 400 000 ms, and the forward quarter day adds 21 600 000.
    EXPECT_EQ(ToMilliseconds(-1.25), -86400000 + 21600000);
    EXPECT_DOUBLE_EQ(FromMilliseconds(-86400000 + 21600000), -1.25);
}

// The user's time locale is read once, at the first format: ctest runs each case in a process of its own, so
// this case sets it before anything reads it, whatever the locale of the shell that started the tests.
TEST(DateTime, BrazilianFormsUnderTheCLocale) {
    // All three are set because LC_ALL overrides LC_TIME and LANG supplies the default, so no
    // outer setting decides the format.
    ScopedEnv todas("LC_ALL", "C");
    ScopedEnv hora("LC_TIME", "C");
    ScopedEnv idioma("LANG", "C");
    const TDateTime value = EncodeDateTime({2026, 3, 5, 7, 8, 9, 600});
    EXPECT_EQ(FormatShortDate(value), "05/03/2026");
    EXPECT_EQ(FormatLongTime(value), "07:08:09"); // milliseconds are not shown, not rounded
}

TEST(DateTime, ParsesTimesOfDay) {
    struct Case {
        const char *text;
        bool ok;
        int seconds;
    } cases[] = {
        {"01:00:00", true, 3600},  {"1:00", true, 3600},  {"23:59:59", true, 86399}, {" 08:30:15 ", true, 30615},
        {"12:30 PM", true, 45000}, {"12:00 am", true, 0}, {"24:00:00", false, 0},    {"10:60", false, 0},
        {"abc", false, 0},         {"", false, 0},        {"10", false, 0},          {"10:00:00x", false, 0},
    };
    for (const auto &c : cases) {
        // -1 is not a valid time, so a success must overwrite it.
        TDateTime out = -1;
        EXPECT_EQ(ParseLongTime(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ToMilliseconds(out), c.seconds * 1000LL) << c.text;
        }
    }
}

TEST(DateTime, DosDateAndTime) {
    const TDateTime value = EncodeDateTime({2026, 12, 15, 13, 45, 31, 900});
    const uint32_t dos = ToDosDateTime(value);
    // In the DOS date the year from 1980 sits in bits 9 and up, the month in bits 5-8 and the day
    // in bits 0-4, so 2026 gives 46.
    EXPECT_EQ(dos >> 16, (46u << 9) | (12u << 5) | 15u);
    // Hours sit at bit 11 and minutes at bit 5. Seconds are stored halved, so 31 becomes 15.
    EXPECT_EQ(dos & 0xFFFF, (13u << 11) | (45u << 5) | 15u); // two-second steps, rounded down
    // Decoding gives back 30 seconds with no milliseconds.
    EXPECT_EQ(FromDosDateTime(dos), EncodeDateTime({2026, 12, 15, 13, 45, 30, 0}));
    // A moment before 1980 cannot be packed and gives 0.
    EXPECT_EQ(ToDosDateTime(EncodeDateTime({1979, 12, 31, 23, 0, 0, 0})), 0u);
    EXPECT_EQ(FromDosDateTime(0), 0.0);                               // month 0 names no moment
    // 1981 is not a leap year, so 29 February names no day and gives 0.
    EXPECT_EQ(FromDosDateTime((1u << 9 | 2u << 5 | 29u) << 16), 0.0); // 29/02/1981
    // 1980-01-01 is 36526 minus 7305, the days of 1980-1999, which gives 29221.
    EXPECT_EQ(FromDosDateTime(ToDosDateTime(EncodeDateTime({1980, 1, 1, 0, 0, 0, 0}))), 29221.0);
}

TEST(DateTime, LocalClockConversions) {
    const std::time_t now = std::time(nullptr);
    EXPECT_EQ(ToTimeT(FromTimeT(now)), now);
    const TDateTime clock = SystemClock().Now();
    // The allowance is 5 seconds written as a fraction of a day.
    EXPECT_NEAR(clock, FromTimeT(now), 5.0 / 86400.0);
}

} // namespace
