#pragma once
// One key serves the main window and the keying server: the tone the window
// sounds and the keyer it keys are the ones the server sends on. Whoever keys
// holds it until done. The server's texts wait while the window plays; a
// playback asked for while the server sends is refused, so neither cuts into
// the other's Morse.

#include <mutex>

namespace telvane::keying {

class KeyArbiter {
public:
    enum class Holder { Nobody, Window, Logger };

    // Any thread. True when `who` holds the key now: it did already, or nobody did.
    bool take(Holder who) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holder_ != Holder::Nobody && holder_ != who)
            return false;
        holder_ = who;
        return true;
    }
    // Lets the key go, when `who` holds it.
    void release(Holder who) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holder_ == who)
            holder_ = Holder::Nobody;
    }
    Holder holder() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return holder_;
    }

private:
    mutable std::mutex mutex_;
    Holder holder_ = Holder::Nobody;
};

} // namespace telvane::keying
