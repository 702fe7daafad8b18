#pragma once
// What the station says of its log: when it first keeps a record the log did not take, when the log
// takes them again, and at the end where the records it never took went. Said above the live rows.
#include "station/record/log_recorder.h"
#include "station/station_display.h"
#include "station/station_output.h"

#include <string>

class LogWatch {
public:
    LogWatch(LogRecorder& recorder, Display& display, const Output& out)
        : recorder_(recorder), display_(display), out_(out)
    {
    }

    // After each record and at each look: the kept records tried again, unless a unit's thread is
    // writing the log now (a log that hangs must not hold the display and the stops), and what
    // changed is said.
    void Look();

    // Whether records were kept back at the last look.
    bool Waiting() const { return waiting_; }

    // At the end: true when every record is in the log; otherwise the kept ones are saved beside it
    // (or, failing that, shown on standard error), and the station says where.
    bool Finish();

private:
    const std::string& Path() const { return recorder_.Log().Path(); }

    // "vornic-station-log-unwritten-20261214T120000Z.csv" beside "vornic-station-log.csv" (with
    // "-2", "-3", ... when another station saved its own there in the same second).
    std::string BesideTheLog() const;

    LogRecorder& recorder_;
    Display& display_;
    const Output& out_;
    bool told_ = false;
    bool waiting_ = false;
};
