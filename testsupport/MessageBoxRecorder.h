// A message-box presenter for tests: it takes the place of the platform's boxes while it
// exists, records every box shown and answers with the results queued by Answer (else with
// the box's default button). An answer that is not a button of the box fails the test.
#pragma once

#include "core/windows/unitVexaCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace vexa::testsupport {

class TMessageBoxRecorder : public TMessageBoxPresenter {
public:
    TMessageBoxRecorder() : previous_(SetMessageBoxPresenter(this)) {}
    ~TMessageBoxRecorder() override { SetMessageBoxPresenter(previous_); }
    TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
    TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

    // The result of the next box shown (queued in order).
    void Answer(int Result) { answers_.push_back(Result); }

    int Show(const TMessageBoxRequest& Request) override {
        Shown.push_back(Request);
        const std::vector<int> buttons = MessageBoxButtons(Request.Flags);
        int result = MessageBoxDefaultButton(Request.Flags);
        if (!answers_.empty()) {
            result = answers_.front();
            answers_.pop_front();
        }
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), result), buttons.end())
            << "answer " << result << " is not a button of \"" << Request.Text << "\"";
        return result;
    }

    // The boxes shown, in order.
    std::vector<TMessageBoxRequest> Shown;

private:
    TMessageBoxPresenter* previous_;
    std::deque<int> answers_;
};

} // namespace vexa::testsupport
