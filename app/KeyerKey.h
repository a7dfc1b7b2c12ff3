#pragma once
// Key down and key up through the USB keyer: the write puts the key down, and
// closing and reopening the interface releases it.

#include "MorsePlayer.h"
#include "usbif.h"

class KeyerKey : public telvane::Key {
public:
    void Down() override { telvane::usbif4cwWriteData(0, telvane::kKeyDownData); }
    void Up() override {
        telvane::usbif4cwClose();
        telvane::usbif4cwOpen(0);
    }
};
