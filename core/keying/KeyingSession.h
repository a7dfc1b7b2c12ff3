#pragma once
// The keying server's session: it takes the cwdaemon requests of the datagrams
// as they come and sends the texts one after another on a thread of its own,
// each planned whole and keyed on absolute deadlines, so a late wake-up never
// lengthens what follows: a tone gets every edge ahead with its time, a key
// with edges (a serial line) is keyed by a keying thread of its own
// (core/playback/KeyingThread.h) that gets them the same way. An abort or the end of the session
// puts the key up at once and the PTT off; a PTT switched on by a request is switched off after
// kMaxHeldPtt_s without another.

#include "core/keying/CwDaemonProtocol.h"
#include "core/keying/KeyArbiter.h"
#include "core/keying/KeyingOutput.h"
#include "core/keying/KeyingPlan.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace telvane::keying {

inline constexpr std::size_t kMaxQueued = 64;
inline constexpr int kMaxHeldPtt_s = 30;
// An output that renders ahead is handed each edge this long before it is due:
// a sending thread woken as late as that still moves no edge.
inline constexpr std::chrono::milliseconds kHandOverAhead{500};
// And the first edge of a text lies this far after the moment it is planned,
// so it too is handed over early.
inline constexpr std::chrono::milliseconds kAheadStart{40};

struct SessionSettings {
    int speed_wpm = 24;
    int tone_hz = 800;
    int weight = 0;
    int pttDelay_ms = 0;
    int volume = 70;
    bool wordMode = false;
};

struct SessionOptions {
    SessionSettings defaults; // ESC 0 comes back to these
    // ESC 5 ends the session only where the session is the program (the
    // command-line server); the window's server refuses it.
    bool exitAllowed = false;
    // Called on the sending thread, and on a key's keying thread, before they
    // send anything, to raise their priority: the sending thread hands the
    // keying thread its edges, so a busy machine must not hold it back
    // either. The sending thread's line, when not empty, goes to the log.
    std::function<std::string()> onSenderStart;
    // Called once when ESC 5 asks the program to end.
    std::function<void()> onExit;
    // Shared with the main window when the window's key is the one the server
    // keys: a text waits while the window plays, and the server holds the key
    // from its first text until nothing is queued. None: the key is the
    // server's alone.
    KeyArbiter* arbiter = nullptr;
};

class KeyingSession {
public:
    using Log = std::function<void(const std::string& line)>;
    using Reply = std::function<void(const std::string& datagram)>;

    // The output and the tables outlive the session.
    KeyingSession(KeyingOutput& output, KeyingTables tables, SessionOptions options, Log log);
    ~KeyingSession();
    KeyingSession(const KeyingSession&) = delete;
    KeyingSession& operator=(const KeyingSession&) = delete;

    // One datagram; `reply` sends a datagram back to where it came from.
    void handle(std::string_view datagram, const Reply& reply = {});
    // Ends the sending thread with the key up and the PTT off.
    void stop();

    bool exitRequested() const;
    // Until nothing is queued or sent; false when the time ran out.
    bool waitIdle(std::chrono::milliseconds timeout);
    SessionSettings settings() const;

private:
    struct Job {
        bool tune = false;
        std::string text;
        int tune_s = 0;
        bool replies = false;
        std::string replyText;
        Reply reply;
    };
    using Clock = std::chrono::steady_clock;

    void run();
    class ThreadKeyed;

    // Sends a plan from `start`, each edge handed over ahead; false when an
    // abort or the end cut it short.
    bool sendAhead(std::unique_lock<std::mutex>& lock, const KeyingPlan& plan,
                   Clock::time_point start, std::uint64_t generation, bool wordMode);
    bool sendToRadio(std::unique_lock<std::mutex>& lock, const KeyingPlan& plan,
                     Clock::time_point start, std::uint64_t generation);
    // Waits until the deadline; true when an abort or the end came first.
    bool interrupted(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                     std::uint64_t generation);
    void applyPtt(std::unique_lock<std::mutex>& lock, bool on);
    void note(const std::string& line) const;

    KeyingTables tables_;
    SessionOptions options_;
    Log log_;
    // A key keyed by edges that renders nothing ahead: its keying thread.
    std::unique_ptr<ThreadKeyed> threadKeyed_;
    KeyingOutput& output_; // the output, or the keying thread in front of it

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    SessionSettings settings_;
    bool replyPending_ = false;
    std::string replyText_;
    Reply replyTo_;
    bool stopping_ = false;
    bool exitRequested_ = false;
    bool sending_ = false;
    bool waitingForWindow_ = false; // logged once per wait
    std::uint64_t abortGeneration_ = 0;
    bool manualPtt_ = false;
    Clock::time_point manualPttSince_{};
    bool pttOn_ = false;          // as the output was last told
    Clock::time_point lastEnd_{}; // the last key up of the text before
    std::thread sender_;
};

// A datagram as a log shows it: controls and bytes of no character as \xNN,
// cut after `limit` bytes.
std::string printable(std::string_view bytes, std::size_t limit = 80);

} // namespace telvane::keying
