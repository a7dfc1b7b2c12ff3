#pragma once
// Whether the test command's sound server is there: tests that play and
// capture for real skip, with a message, where it could not start.

#include <QAudioDevice>
#include <QMediaDevices>

namespace telvane::test {

inline bool soundServerRunning() {
    return !QMediaDevices::defaultAudioOutput().isNull() &&
           !QMediaDevices::defaultAudioInput().isNull();
}

} // namespace telvane::test
