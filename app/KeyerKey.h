#pragma once
// Key down and key up through the USB keyer: the write puts the key down, and
// closing and reopening the interface releases it.

#include "MorsePlayer.h"
#include "KeyerLibrary.h"

class KeyerKey : public telvane::Key {
public:
    void down() override { telvane::usbif4cwWriteData(0, telvane::kKeyDownData); }
    void up() override {
        telvane::usbif4cwClose();
        telvane::usbif4cwOpen(0);
    }
};
