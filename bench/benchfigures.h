#pragma once
// What the file benchmarks share: a table with every column of every line
// used, and the median, 95th percentile and worst of repeated runs.

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "table/programtable.h"

namespace bench {

// Every column of every line used with codes the page can show, the numbers
// at their widest.
inline timer::ProgramTable fullTable()
{
    using namespace timer;
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        for (Column c :
             {DelayHour, DelayMin, DelaySec, DelayTenMs, OutHour, OutMin, OutSec, OutTenMs})
            t.set(c, r, 100 + (r * 7 + int(c)) % 156);
        t.set(PowerOnStart, r, r % 2);
        t.set(Input1, r, r % 16 + 1);
        t.set(Input2, r, SignalCode::line(60 - r));
        t.set(Logic, r, r % 2);
        t.set(StopSource, r, SignalCode::line(r + 1));
        t.set(LoopCount, r, 1000000000 + r);
        t.set(WorkMode, r, r % 8);
        t.set(OutputPort, r, r % 16 + 1);
        t.set(TriggerRow, r, (r + 1) % 60 + 1);
        t.set(StartRow, r, 60 - r);
        t.set(AbortRow, r, r % 59 + 1);
        t.setInputType(r, uint8_t(r % 4));
    }
    return t;
}

struct Figures {
    double median, p95, worst;
};

// Runs work(i) for i = 0..runs-1 after five warm-up runs, in milliseconds.
inline Figures measure(int runs, const std::function<void(int)> &work)
{
    for (int i = 0; i < 5; ++i) work(i);  // warm the caches and the file system
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        work(i);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Figures{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

inline void print(const char *what, const Figures &f)
{
    std::printf("%-46s median %7.3f ms   p95 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p95,
                f.worst);
}

}  // namespace bench
