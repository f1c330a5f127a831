#pragma once

#include <cstdlib>
#include <ctime>

// Without TZ the C library looks at /etc/localtime again (a stat, under its lock of the process)
// on every local time conversion: each date of every record read or written, every history row.
// Naming that same file in TZ keeps the machine's zone and lets the library keep what it read (a
// change of the machine's zone is seen after a restart). Called first thing in main, before any
// thread starts.
inline void KeepLocalTimeZone()
{
    if (!std::getenv("TZ")) {
        setenv("TZ", ":/etc/localtime", 1);
        tzset();
    }
}
