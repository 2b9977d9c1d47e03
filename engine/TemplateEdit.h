// The bracket around the engine's changes of a workbook: the workbook's update bracket, the
// view's repaints held, and for structural changes the ready flag cleared; all restored when
// the bracket ends, also when the change fails.
#pragma once

#include "engine/unitVexaTemplate.h"

namespace vexa {

class TBookUpdate {
public:
    enum TFlags { Plain = 0, Recalculate = 1, Structural = 2 };

    explicit TBookUpdate(TVexaTemplate& owner, int flags = Plain) : owner_(owner), flags_(flags) {
        owner_.BookComponent().SuspendRepaint();
        owner_.Book().BeginUpdate();
        if (flags_ & Structural)
            owner_.Book().SetReady(false);
    }
    ~TBookUpdate() {
        sheet::TWorkbook& book = owner_.Book();
        if (flags_ & Structural)
            book.SetReady(true);
        try {
            if (flags_ & Recalculate)
                book.Recalculate();
            book.EndUpdate();
        } catch (...) {
            // Recalculation turns every failure into error values; nothing is lost here.
        }
        owner_.BookComponent().ResumeRepaint();
    }
    TBookUpdate(const TBookUpdate&) = delete;
    TBookUpdate& operator=(const TBookUpdate&) = delete;

private:
    TVexaTemplate& owner_;
    int flags_;
};

// Ends a change of a row block's rows: the hint, check-box and date tables are read again and
// the form is marked modified, also when the change failed half-way. Declared before the
// change's TBookUpdate, so that it runs after the workbook's bracket has closed.
class TRowChangeEnd {
public:
    explicit TRowChangeEnd(TVexaTemplate& owner) : owner_(owner) {}
    ~TRowChangeEnd() {
        try {
            owner_.DoAfterDynamicRegionChange();
        } catch (const std::exception&) {
            // A control row that no longer parses keeps the tables read so far; the row
            // change itself stands.
        }
        owner_.SetIsModified(true);
    }
    TRowChangeEnd(const TRowChangeEnd&) = delete;
    TRowChangeEnd& operator=(const TRowChangeEnd&) = delete;

private:
    TVexaTemplate& owner_;
};

} // namespace vexa
