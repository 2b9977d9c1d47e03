// Driving modal windows from a test: the action runs from the event loop once exec shows them.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace vexa::testsupport {

// Runs Action on the modal window that the next exec shows, from the event loop.
template <class F> void WhenModal(F Action) {
    QTimer::singleShot(0, [Action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        Action(modal);
    });
}

} // namespace vexa::testsupport
