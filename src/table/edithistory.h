#pragma once
// The steps the operator can take back and do again: every change to the
// table (the visible page's edits once stored, insert, delete, clear, open,
// paste, a recovery brought back, the switch types) is one step, kept as the
// whole program before and after it with the page shown and the current line.
// A table is a couple of kilobytes, so whole snapshots cost little and a step
// can never go out of step with the commands that made it.

#include <cstddef>
#include <deque>
#include <optional>

#include "table/programtable.h"

namespace timer {

// Where the work is saved: the port chosen and the file name the save dialog
// proposes. The commands that replace the whole work (open, clear, a recovery
// brought back) change it, so their steps hold it.
struct WorkFile {
    QString port;
    QString fileName;
    bool operator==(const WorkFile &o) const { return port == o.port && fileName == o.fileName; }
    bool operator!=(const WorkFile &o) const { return !(*this == o); }
};

// The program and where the operator stood: the page shown, the current line
// within it and the absolute line index of the last command that set one;
// for the steps that replace the whole work, its port and file too.
struct EditState {
    ProgramTable table;
    int page = 0;
    int slot = 0;
    int row = 0;
    std::optional<WorkFile> file;
    bool operator==(const EditState &o) const
    {
        return table == o.table && page == o.page && slot == o.slot && row == o.row &&
               file == o.file;
    }
    bool operator!=(const EditState &o) const { return !(*this == o); }
};

class EditHistory {
public:
    static constexpr int DefaultDepth = 200;

    // Keeps the `depth` latest steps (at least one).
    explicit EditHistory(int depth = DefaultDepth);

    // A change from `before` to `after`. Nothing is recorded when the table
    // (switch types included) and the port are the same; otherwise the steps that could
    // still be redone are dropped and, beyond the depth, the oldest step.
    // True when a step was recorded.
    bool record(const EditState &before, const EditState &after);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    int undoCount() const { return int(m_done); }
    int redoCount() const { return int(m_steps.size() - m_done); }
    int depth() const { return int(m_depth); }

    // The state before the latest step done, which becomes one to redo.
    std::optional<EditState> undo();
    // The state after the next step to redo, which becomes done again.
    std::optional<EditState> redo();

    void clear();

    // Bytes the steps kept take in memory, the history itself included.
    std::size_t memoryBytes() const;

private:
    struct Step {
        EditState before;
        EditState after;
    };
    std::deque<Step> m_steps;
    std::size_t m_done = 0;  // steps 0..m_done-1 are done, the rest can be redone
    std::size_t m_depth;
};

}  // namespace timer
