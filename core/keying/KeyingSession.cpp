#include "core/keying/KeyingSession.h"

#include "core/playback/KeyingThread.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace telvane::keying {

std::string printable(std::string_view bytes, std::size_t limit) {
    std::string shown;
    const std::size_t size = std::min(bytes.size(), limit);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // C1 controls written in UTF-8 (C2 80 to C2 9F) are controls too.
        const bool c1 = byte == 0xC2 && i + 1 < size &&
                        static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || byte == '\\' || c1) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (bytes.size() > limit)
        shown += "...";
    return shown;
}

// A key with edges that renders nothing ahead, in front of its keying thread:
// the session hands it the edges ahead as it does the tone's.
class KeyingSession::ThreadKeyed : public KeyingOutput {
public:
    ThreadKeyed(KeyingOutput& output, std::function<void()> onStart)
        : output_(output), key_(output), thread_(key_, std::move(onStart)) {}
    std::string name() const override { return output_.name(); }
    void keyDown() override { thread_.keyAt(true, Clock::now()); }
    void keyUp() override { thread_.keyUpFrom(Clock::now()); }
    bool keysAhead() const override { return true; }
    void beforeText() override { output_.beforeText(); }
    void keyAt(bool down, Clock::time_point when) override { thread_.keyAt(down, when); }
    void keyUpFrom(Clock::time_point when) override { thread_.keyUpFrom(when); }
    long long longestMark_us() const override { return output_.longestMark_us(); }
    bool hasPtt() const override { return output_.hasPtt(); }
    void setPtt(bool on) override { output_.setPtt(on); }
    bool silenceable() const override { return output_.silenceable(); }
    void setSilent(bool silent) override { output_.setSilent(silent); }
    std::string afterText() override {
        // The text's last edge is keyed by now, or a moment after (a PTT's
        // lead held it back).
        thread_.waitKeyed(std::chrono::seconds(2));
        return output_.afterText();
    }

private:
    class OutputKey : public Key {
    public:
        explicit OutputKey(KeyingOutput& output) : output_(output) {}
        void down() override { output_.keyDown(); }
        void up() override { output_.keyUp(); }

    private:
        KeyingOutput& output_;
    };
    KeyingOutput& output_;
    OutputKey key_;
    KeyingThread thread_;
};

KeyingSession::KeyingSession(KeyingOutput& output, KeyingTables tables, SessionOptions options,
                             Log log)
    : tables_(std::move(tables)), options_(std::move(options)), log_(std::move(log)),
      threadKeyed_(output.sendsText() || output.keysAhead()
                       ? nullptr
                       : std::make_unique<ThreadKeyed>(output,
                                                       [this] {
                                                           // Its line is the
                                                           // sending thread's.
                                                           if (options_.onSenderStart)
                                                               options_.onSenderStart();
                                                       })),
      output_(threadKeyed_ ? *threadKeyed_ : output), settings_(options_.defaults) {
    sender_ = std::thread([this] { run(); });
}

KeyingSession::~KeyingSession() {
    stop();
    threadKeyed_.reset(); // the key up, before the rest goes
}

void KeyingSession::note(const std::string& line) const {
    if (log_)
        log_(line);
}

void KeyingSession::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
        ++abortGeneration_;
    }
    changed_.notify_all();
    if (sender_.joinable())
        sender_.join();
}

bool KeyingSession::exitRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exitRequested_;
}

SessionSettings KeyingSession::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

bool KeyingSession::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !sending_; });
}

void KeyingSession::handle(std::string_view datagram, const Reply& reply) {
    const Request request = parseRequest(datagram);
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_)
        return;
    std::string line;
    auto setting = [&](int& field, const char* unit) {
        field = request.value;
        line =
            std::string(commandName(request.command)) + " " + std::to_string(request.value) + unit;
    };
    switch (request.command) {
    case Command::Text:
    case Command::Tune: {
        if (queue_.size() >= kMaxQueued) {
            line = "refused: " + std::to_string(kMaxQueued) + " messages are waiting already";
            break;
        }
        Job job;
        job.tune = request.command == Command::Tune;
        job.text = request.text;
        job.tune_s = request.value;
        if (!job.tune && replyPending_) {
            job.replies = true;
            job.replyText = std::move(replyText_);
            job.reply = std::move(replyTo_);
            replyPending_ = false;
        }
        line = job.tune ? "tune " + std::to_string(job.tune_s) + " s"
                        : "text \"" + printable(request.text) + "\"";
        if (!request.problem.empty())
            line += " (" + request.problem + ")";
        if (!queue_.empty() || sending_)
            line += ", " + std::to_string(queue_.size() + 1) + " waiting";
        queue_.push_back(std::move(job));
        changed_.notify_all();
        break;
    }
    case Command::Reset:
        settings_ = options_.defaults;
        line = "reset to speed " + std::to_string(settings_.speed_wpm) + " WPM, weight " +
               std::to_string(settings_.weight) + ", PTT delay " +
               std::to_string(settings_.pttDelay_ms) + " ms";
        break;
    case Command::Speed:
        setting(settings_.speed_wpm, " WPM");
        break;
    case Command::Tone:
        setting(settings_.tone_hz, " Hz");
        if (request.value != 0 && output_.silenceable())
            line += " (the tone sounds again; its pitch is the program's own)";
        else if (request.value == 0 && output_.silenceable())
            line += " (silent)";
        break;
    case Command::Abort:
        queue_.clear();
        replyPending_ = false;
        ++abortGeneration_;
        changed_.notify_all();
        line = settings_.wordMode ? "abort (after the word being sent)" : "abort";
        break;
    case Command::Exit:
        if (!options_.exitAllowed) {
            line = "refused: exit is for the command-line server; this one ends with the program";
            break;
        }
        exitRequested_ = true;
        queue_.clear();
        ++abortGeneration_;
        changed_.notify_all();
        line = "exit";
        lock.unlock();
        note(line);
        if (options_.onExit)
            options_.onExit();
        return;
    case Command::WordMode:
        settings_.wordMode = true;
        line = "word mode: an abort lets the word being sent end";
        break;
    case Command::Weight:
        setting(settings_.weight, "");
        break;
    case Command::Ptt:
        if (!output_.hasPtt()) {
            line = "PTT " + std::to_string(request.value) + ": " + output_.name() +
                   " has no PTT the server switches";
            break;
        }
        manualPtt_ = request.value == 1;
        manualPttSince_ = Clock::now();
        changed_.notify_all();
        line = manualPtt_ ? "PTT on" : "PTT off";
        break;
    case Command::PttDelay:
        setting(settings_.pttDelay_ms, " ms");
        if (!request.problem.empty())
            line += " (" + request.problem + ")";
        if (!output_.hasPtt())
            line += "; " + output_.name() + " has no PTT the server switches";
        break;
    case Command::Volume:
        setting(settings_.volume, " %");
        line += " (not applied: the sound server's mixer sets the volume)";
        break;
    case Command::Reply:
        replyPending_ = true;
        replyText_ = "h" + request.text;
        replyTo_ = reply;
        line = "reply \"" + printable(replyText_) + "\" after the next text";
        break;
    case Command::Device:
    case Command::Port:
    case Command::SsbWay:
    case Command::BandSwitch:
    case Command::SoundSystem:
        line = std::string("not supported: ") + commandName(request.command) +
               " (the output is chosen when the server starts)";
        break;
    case Command::Refused:
        line = "refused: " + request.problem;
        break;
    }
    lock.unlock();
    note(line);
}

bool KeyingSession::interrupted(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                std::uint64_t generation) {
    return changed_.wait_until(lock, deadline,
                               [&] { return stopping_ || abortGeneration_ != generation; });
}

void KeyingSession::applyPtt(std::unique_lock<std::mutex>& lock, bool on) {
    if (!output_.hasPtt() || on == pttOn_)
        return;
    pttOn_ = on;
    lock.unlock();
    output_.setPtt(on);
    lock.lock();
}

bool KeyingSession::sendAhead(std::unique_lock<std::mutex>& lock, const KeyingPlan& plan,
                              Clock::time_point start, std::uint64_t generation, bool wordMode) {
    using std::chrono::microseconds;
    struct Edge {
        std::int64_t at_us;
        bool down;
    };
    // A mark longer than the output sounds whole is keyed again, edge to edge.
    std::vector<Edge> edges;
    const std::int64_t longest_us = output_.longestMark_us();
    for (const Mark& mark : plan.marks) {
        edges.push_back({mark.from_us, true});
        if (longest_us > 0)
            for (std::int64_t at_us = mark.from_us + longest_us; at_us < mark.to_us;
                 at_us += longest_us) {
                edges.push_back({at_us, false});
                edges.push_back({at_us, true});
            }
        edges.push_back({mark.to_us, false});
    }
    std::size_t handed = 0;
    std::int64_t endAt_us = plan.end_us; // an abort in word mode: the end of that word
    bool wordCut = false;
    for (;;) {
        const auto horizon = Clock::now() + kHandOverAhead;
        lock.unlock();
        for (; handed < edges.size() && edges[handed].at_us <= endAt_us &&
               start + microseconds(edges[handed].at_us) <= horizon;
             ++handed)
            output_.keyAt(edges[handed].down, start + microseconds(edges[handed].at_us));
        lock.lock();
        const bool allHanded = handed == edges.size() || edges[handed].at_us > endAt_us;
        const auto deadline =
            allHanded ? start + microseconds(endAt_us)
                      : start + microseconds(edges[handed].at_us) -
                            std::chrono::duration_cast<microseconds>(kHandOverAhead / 2);
        // After a word-mode abort only the end of the session cuts the word short.
        const bool cut = wordCut ? changed_.wait_until(lock, deadline, [this] { return stopping_; })
                                 : interrupted(lock, deadline, generation);
        if (!cut) {
            if (allHanded)
                return !wordCut;
            continue;
        }
        const auto now = Clock::now();
        if (stopping_ || !wordMode) {
            lock.unlock();
            output_.keyUpFrom(now);
            lock.lock();
            return false;
        }
        const std::int64_t elapsed_us =
            std::chrono::duration_cast<microseconds>(now - start).count();
        const auto next =
            std::lower_bound(plan.wordEnds_us.begin(), plan.wordEnds_us.end(), elapsed_us);
        endAt_us = next == plan.wordEnds_us.end() ? plan.end_us : *next;
        wordCut = true;
        lock.unlock();
        output_.keyUpFrom(start + microseconds(endAt_us));
        lock.lock();
    }
}

bool KeyingSession::sendToRadio(std::unique_lock<std::mutex>& lock, const KeyingPlan& plan,
                                Clock::time_point start, std::uint64_t generation) {
    using std::chrono::microseconds;
    for (const KeyingPlan::Segment& segment : plan.radioText) {
        if (interrupted(lock, start + microseconds(segment.from_us), generation))
            break;
        std::string why;
        lock.unlock();
        const bool sent = output_.sendText(segment.text, segment.speed_wpm, why);
        lock.lock();
        if (!sent) {
            note(output_.name() + " refused the text: " + why);
            return false;
        }
    }
    // The radio's keyer sends on its own; the plan says when it is done.
    if (!interrupted(lock, start + microseconds(plan.end_us), generation))
        return true;
    lock.unlock();
    const std::string refused = output_.stopText();
    if (!refused.empty())
        note(output_.name() + " cannot stop its keyer: " + refused);
    lock.lock();
    return false;
}

void KeyingSession::run() {
    if (options_.onSenderStart) {
        const std::string line = options_.onSenderStart();
        if (!line.empty())
            note(line);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // A PTT switched on by request is held until switched off, for at most
        // kMaxHeldPtt_s without a text.
        const auto pttLimit = manualPttSince_ + std::chrono::seconds(kMaxHeldPtt_s);
        if (manualPtt_ && Clock::now() >= pttLimit) {
            manualPtt_ = false;
            note("PTT off: held " + std::to_string(kMaxHeldPtt_s) + " s without a text");
        }
        if (queue_.empty()) {
            if (options_.arbiter)
                options_.arbiter->release(KeyArbiter::Holder::Logger);
            applyPtt(lock, manualPtt_);
            auto more = [this] { return stopping_ || !queue_.empty() || manualPtt_ != pttOn_; };
            if (manualPtt_)
                changed_.wait_until(lock, pttLimit, more);
            else
                changed_.wait(lock, more);
            continue;
        }
        if (options_.arbiter && !options_.arbiter->take(KeyArbiter::Holder::Logger)) {
            if (!waitingForWindow_)
                note("waiting: the main window is playing; the text follows its end");
            waitingForWindow_ = true;
            // Polled: the window does not know the session. An abort empties the
            // queue and ends the wait.
            changed_.wait_for(lock, std::chrono::milliseconds(20),
                              [this] { return stopping_ || queue_.empty(); });
            continue;
        }
        waitingForWindow_ = false;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        const SessionSettings settings = settings_;
        const std::uint64_t generation = abortGeneration_;
        lock.unlock();
        const KeyingPlan plan =
            job.tune
                ? planTune(std::int64_t{job.tune_s} * 1000000)
                : planText(job.text, PlanSettings{settings.speed_wpm, settings.weight}, tables_);
        if (!plan.skipped.empty())
            note("no code for \"" + printable(plan.skipped) + "\": sent as nothing");
        const bool radio = output_.sendsText();
        if (radio && !job.tune && plan.radioText.empty() && !plan.marks.empty())
            note(output_.name() + " takes ASCII only: text not sent");
        if (output_.silenceable())
            output_.setSilent(settings.tone_hz == 0);
        const bool ahead = !radio;
        if (ahead && !plan.marks.empty())
            output_.beforeText();
        lock.lock();
        bool done = true;
        if (!plan.marks.empty() && abortGeneration_ == generation && !stopping_) {
            const bool autoPtt = output_.hasPtt() && settings.pttDelay_ms > 0;
            // Texts sent one after another stand a word apart, as typed ones do.
            auto start =
                std::max(Clock::now() + (ahead ? kAheadStart : std::chrono::milliseconds(0)),
                         lastEnd_ + std::chrono::microseconds(7 * unitAt(settings.speed_wpm)));
            if (autoPtt) {
                applyPtt(lock, true);
                start += std::chrono::milliseconds(settings.pttDelay_ms);
            }
            if (radio && job.tune) {
                note("tune: not sent to " + output_.name() + "; tune with the radio's own control");
            } else if (radio) {
                done = !plan.radioText.empty() && sendToRadio(lock, plan, start, generation);
            } else {
                // A tune stops at an abort, also in word mode.
                done = sendAhead(lock, plan, start, generation, settings.wordMode && !job.tune);
            }
            lastEnd_ = done ? start + std::chrono::microseconds(plan.end_us) : Clock::now();
            if (autoPtt && queue_.empty())
                applyPtt(lock, manualPtt_);
        }
        if (!done && abortGeneration_ != generation && !stopping_)
            applyPtt(lock, manualPtt_);
        lock.unlock();
        const std::string trouble = output_.afterText();
        if (!trouble.empty())
            note(trouble);
        lock.lock();
        sending_ = false;
        const bool replies = job.replies && done && !stopping_ && abortGeneration_ == generation;
        changed_.notify_all();
        if (replies && job.reply) {
            // The reply says the text has been sent: once its end has sounded.
            const std::uint64_t sent = abortGeneration_;
            changed_.wait_until(lock, lastEnd_ + output_.soundDelay(),
                                [&] { return stopping_ || abortGeneration_ != sent; });
            lock.unlock();
            job.reply(job.replyText);
            note("replied \"" + printable(job.replyText) + "\"");
            lock.lock();
        }
    }
    manualPtt_ = false;
    lock.unlock();
    output_.keyUp();
    if (options_.arbiter)
        options_.arbiter->release(KeyArbiter::Holder::Logger);
    if (output_.sendsText())
        output_.stopText();
    if (output_.hasPtt())
        output_.setPtt(false);
    lock.lock();
    pttOn_ = false;
    changed_.notify_all();
}

} // namespace telvane::keying
