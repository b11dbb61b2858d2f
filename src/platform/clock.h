#pragma once
// The clock: a monotonic high-resolution timer and the local date and time.

// Seconds from an arbitrary fixed point, for durations.
double clockSeconds();

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime clockLocalTime();
