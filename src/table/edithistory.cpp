/*
 * Keeps a bounded list of whole before/after snapshots and a cursor m_done: record drops the
 * redoable tail and appends, undo moves the cursor back and returns that step's before state, and
 * redo returns the after state and moves the cursor forward.
 */
#include "table/edithistory.h"

#include <algorithm>

namespace timer {

EditHistory::EditHistory(int depth) : m_depth(std::size_t(std::max(depth, 1))) {}

bool EditHistory::record(const EditState &before, const EditState &after)
{
    // A file name the save dialog would propose is no change the operator
    // sees: alone it makes no step.
    const auto port = [](const EditState &s) { return s.file ? s.file->port : QString(); };
    // Page, slot, row and file name alone make no step; only the table and the port count.
    if (before.table == after.table && port(before) == port(after)) return false;
    m_steps.erase(m_steps.begin() + std::ptrdiff_t(m_done), m_steps.end());
    m_steps.push_back(Step{before, after});
    // Past the depth the oldest step goes: with depth 200, the 201st record leaves 200 steps, all
    // done.
    if (m_steps.size() > m_depth) m_steps.pop_front();
    m_done = m_steps.size();
    return true;
}

std::optional<EditState> EditHistory::undo()
{
    if (!canUndo()) return std::nullopt;
    --m_done;
    return m_steps[m_done].before;
}

std::optional<EditState> EditHistory::redo()
{
    if (!canRedo()) return std::nullopt;
    return m_steps[m_done++].after;
}

std::size_t EditHistory::memoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const Step &step : m_steps) {
        bytes += sizeof(Step);
        for (const EditState *state : {&step.before, &step.after})
            if (state->file)
                bytes +=
                    std::size_t(state->file->port.capacity() + state->file->fileName.capacity()) *
                    sizeof(QChar);
    }
    return bytes;
}

void EditHistory::clear()
{
    m_steps.clear();
    m_done = 0;
}

}  // namespace timer
