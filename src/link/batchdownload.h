#pragma once
// One program to several controllers at the same time, as on a production
// line: every port gets a thread of its own with its own serial link and its
// own pauser, so each keeps the protocol's pauses on its own line, and a port
// that fails, or a controller that never answers, holds up no other. The
// ports' results come back in the order the ports were given.
//
// Widget-free: timerctl and the benchmark run it; the callbacks are called
// from the ports' threads and must look after their own locking.

#include <QList>

#include <functional>
#include <memory>

#include "link/downloader.h"
#include "link/pauser.h"
#include "link/seriallink.h"
#include "table/programtable.h"

namespace timer {

struct PortDownload {
    int port = 0;
    // False when the port could not be used: nothing was sent, and `check`
    // says why. `result` is then failure A.
    bool started = false;
    PortReport check;       // what looking at the port before the download found
    DownloadResult result;  // the download's outcome
    double elapsedMs = 0;   // from the look at the port to the end of the download
    bool completed() const { return started && result.outcome == DownloadOutcome::Completed; }
};

struct BatchSetup {
    // The serial link and the pauser of one port, made in that port's thread.
    std::function<std::unique_ptr<SerialLink>(int port)> makeLink;
    std::function<std::unique_ptr<Pauser>()> makePauser;
    // Looks at a port before anything is sent (in the port's thread); none:
    // every port is tried straight away.
    std::function<PortReport(int port)> check;
    // The progress of the port at `index` in the list (Downloader's scale).
    std::function<void(int index, double value)> progress;
    // A port is finished, with its result (in the port's thread).
    std::function<void(int index, const PortDownload &done)> finished;
};

// Downloads `table` to every port of `ports` at once and waits for all of them.
QList<PortDownload> downloadToAll(const ProgramTable &table, const QList<int> &ports,
                                  const BatchSetup &setup);

}  // namespace timer
