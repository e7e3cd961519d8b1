#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <functional>

// The one QApplication of a GUI test program, created on first use.
void ensureApplication();

// Saves a picture of widget under the build's artifacts folder, for a reviewer to look at.
void saveArtifact(QWidget& widget, const QString& name);

// Finds a child by its control name; fails the test when it is missing.
template <typename T> T* control(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromUtf8(name));
    if (found == nullptr) {
        ADD_FAILURE() << "no control " << name;
    }
    return found;
}

// Runs the event loop until done() holds; fails after ten seconds.
bool pumpUntil(const std::function<bool()>& done);
// The same, running eachTurn() before every turn of the loop (e.g. a simulated runtime's queued
// calls), and failing after limitMs.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& eachTurn, int limitMs);
