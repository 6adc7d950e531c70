/*
 * Downloads one table to several ports in parallel, one QThread per port, and collects a
 * PortDownload for each port in the order given. Each thread may first check its port, then builds
 * its own link and pauser, runs a Downloader, and reports progress and completion through the
 * BatchSetup callbacks, tagged with the port's index in the list.
 */
#include "link/batchdownload.h"

#include <QElapsedTimer>
#include <QThread>

namespace timer {

QList<PortDownload> downloadToAll(const ProgramTable &table, const QList<int> &ports,
                                  const BatchSetup &setup)
{
    QList<PortDownload> results(ports.size());
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(size_t(ports.size()));
    for (int k = 0; k < ports.size(); ++k) {
        // Each thread writes only its own entry of `results`, which is sized
        // before any thread starts.
        PortDownload *mine = &results[k];
        mine->port = ports[k];
        // Capturing table and setup by reference is valid because downloadToAll waits for every
        // thread before it returns.
        threads.emplace_back(QThread::create([&table, &setup, mine, k] {
            QElapsedTimer clock;
            clock.start();
            if (setup.check) mine->check = setup.check(mine->port);
            if (!setup.check || mine->check.state == PortState::Available) {
                mine->started = true;
                const std::unique_ptr<SerialLink> link = setup.makeLink(mine->port);
                const std::unique_ptr<Pauser> pauser = setup.makePauser();
                Downloader downloader(*link, *pauser, [&setup, k](double value) {
                    if (setup.progress) setup.progress(k, value);
                });
                mine->result = downloader.run(table, mine->port);
            } else {
                // A refused port keeps the default FailureA outcome and carries the check's report
                // as its port, so downloadTrouble can name the port's trouble.
                mine->result.port = mine->check;
            }
            mine->elapsedMs = double(clock.nsecsElapsed()) / 1e6;
            if (setup.finished) setup.finished(k, *mine);
        }));
    }
    for (const std::unique_ptr<QThread> &thread : threads) thread->start();
    for (const std::unique_ptr<QThread> &thread : threads) thread->wait();
    return results;
}

}  // namespace timer
