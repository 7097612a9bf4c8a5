#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

/** A bounded undo and redo history of steps, each a pair of what was before
    and what came after. A new step drops what could be redone; beyond the
    limit the oldest step goes. */
template <typename Snapshot>
class EditHistory
{
public:
    struct Step
    {
        Snapshot before, after;
    };

    explicit EditHistory (size_t maxSteps) :
        limit (maxSteps)
    {
    }

    void push (Snapshot before, Snapshot after)
    {
        redoable.clear();
        undoable.push_back ({ std::move (before), std::move (after) });

        while (undoable.size() > limit)
            undoable.pop_front();
    }

    bool canUndo() const noexcept { return ! undoable.empty(); }
    bool canRedo() const noexcept { return ! redoable.empty(); }
    size_t numUndoable() const noexcept { return undoable.size(); }

    /** The step to undo (its before is to be restored), moved to the redo side. */
    std::optional<Step> undo()
    {
        if (undoable.empty())
            return std::nullopt;

        redoable.push_back (std::move (undoable.back()));
        undoable.pop_back();
        return redoable.back();
    }

    /** The step to redo (its after is to be restored), moved back to the undo side. */
    std::optional<Step> redo()
    {
        if (redoable.empty())
            return std::nullopt;

        undoable.push_back (std::move (redoable.back()));
        redoable.pop_back();
        return undoable.back();
    }

    void clear()
    {
        undoable.clear();
        redoable.clear();
    }

private:
    size_t limit;
    std::deque<Step> undoable, redoable;
};
