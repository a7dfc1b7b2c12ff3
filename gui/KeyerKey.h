#pragma once
// Key down and key up through the USB keyer: the write puts the key down, and
// closing and reopening the interface releases it.

#include "core/playback/MorsePlayer.h"
#include "platform/usbkeyer/KeyerLibrary.h"

namespace telvane {

class KeyerKey : public telvane::Key {
public:
    explicit KeyerKey(telvane::KeyerLibrary& keyer) : keyer_(keyer) {}
    void down() override { keyer_.writeData(0, telvane::kKeyDownData); }
    void up() override {
        keyer_.close();
        keyer_.open(0);
    }

private:
    telvane::KeyerLibrary& keyer_;
};

} // namespace telvane
