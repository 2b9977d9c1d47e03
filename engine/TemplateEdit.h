// The bracket around the engine's changes of a workbook: the workbook's update bracket, the
// view's repaints held, and for structural changes the ready flag cleared; all restored when
// the bracket ends, also when the change fails.
#pragma once

#include "engine/unitVexaTemplate.h"

namespace vexa {

class TBookUpdate {
public:
    enum Flags { Plain = 0, Recalculate = 1, Structural = 2 };

    explicit TBookUpdate(TVexaTemplate& owner, int flags = Plain) : owner_(owner), flags_(flags) {
        owner_.BookComponent().SuspendRepaint();
        owner_.Book().BeginUpdate();
        if (flags_ & Structural)
            owner_.Book().SetReady(false);
    }
    ~TBookUpdate() {
        sheet::Workbook& book = owner_.Book();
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

} // namespace vexa
