// The keying server as a logging program meets it: datagrams over UDP on the
// loopback, a recording stand-in for the key, and Hamlib's dummy radio behind
// a rigctld the test starts.
#include "core/keying/KeyingSession.h"
#include "core/keying/KeyingTableSet.h"
#include "platform/keying/HamlibOutput.h"
#include "platform/keying/SenderPriority.h"
#include "platform/keying/UdpKeyingServer.h"
#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace telvane;
using namespace telvane::keying;
using Clock = std::chrono::steady_clock;

namespace {

// The stand-in key: every call with the time it came.
class RecordingKey : public KeyingOutput {
public:
    struct Event {
        Clock::time_point at;
        char what; // D down, U up, P PTT on, p PTT off
    };
    explicit RecordingKey(bool ptt = false) : ptt_(ptt) {}
    std::string name() const override { return "stand-in key"; }
    void keyDown() override { note('D'); }
    void keyUp() override { note('U'); }
    bool hasPtt() const override { return ptt_; }
    long long longestMark_us() const override { return longest_us; }
    long long longest_us = 0;
    void setPtt(bool on) override { note(on ? 'P' : 'p'); }
    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Key-down intervals, each [down, up).
    std::vector<std::pair<Clock::time_point, Clock::time_point>> marks() const {
        std::vector<std::pair<Clock::time_point, Clock::time_point>> marks;
        bool down = false;
        Clock::time_point from;
        for (const Event& e : events()) {
            if (e.what == 'D' && !down) {
                down = true;
                from = e.at;
            } else if (e.what == 'U' && down) {
                down = false;
                marks.emplace_back(from, e.at);
            }
        }
        return marks;
    }
    bool keyIsDown() const {
        char last = 'U';
        for (const Event& e : events())
            if (e.what == 'D' || e.what == 'U')
                last = e.what;
        return last == 'D';
    }
    bool pttIsOn() const {
        char last = 'p';
        for (const Event& e : events())
            if (e.what == 'P' || e.what == 'p')
                last = e.what;
        return last == 'P';
    }

private:
    void note(char what) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({Clock::now(), what});
    }
    bool ptt_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// The stand-in of an output that renders ahead (the tone): the edges it was
// handed with their times, as its stream would sound them.
class AheadKey : public KeyingOutput {
public:
    std::string name() const override { return "ahead key"; }
    void keyDown() override {}
    void keyUp() override {}
    bool keysAhead() const override { return true; }
    void beforeText() override {}
    long long longestMark_us() const override { return longest_us; }
    long long longest_us = 0;
    std::chrono::microseconds soundDelay() const override { return delay; }
    std::chrono::microseconds delay{0};
    void keyAt(bool down, Clock::time_point when) override {
        std::lock_guard<std::mutex> lock(mutex_);
        insert(when, down);
    }
    void keyUpFrom(Clock::time_point when) override {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!edges_.empty() && edges_.back().first > when)
            edges_.pop_back();
        insert(when, false);
        cutAt_ = Clock::now();
    }
    // Key-down intervals as the stream sounds them.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> marks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<Clock::time_point, Clock::time_point>> marks;
        bool down = false;
        for (const auto& [at, isDown] : edges_) {
            if (isDown && !down)
                marks.emplace_back(at, at);
            else if (!isDown && down)
                marks.back().second = at;
            down = isDown;
        }
        if (down)
            marks.back().second = Clock::time_point::max();
        return marks;
    }
    Clock::time_point cutAt() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cutAt_;
    }

private:
    // In time order, as the stream sounds them.
    void insert(Clock::time_point when, bool down) {
        const auto place =
            std::upper_bound(edges_.begin(), edges_.end(), when,
                             [](Clock::time_point t, const auto& edge) { return t < edge.first; });
        edges_.insert(place, {when, down});
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, bool>> edges_;
    Clock::time_point cutAt_{};
};

// A logging program's end of the conversation.
class Client {
public:
    explicit Client(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Client() { ::close(fd_); }
    void send(const std::string& datagram) {
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to_),
                 sizeof to_);
    }
    // The next datagram back, or none within the time.
    std::string receive(std::chrono::milliseconds within) {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(within.count())) <= 0)
            return "(none)";
        char buffer[600];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        return got < 0 ? "(error)" : std::string(buffer, static_cast<std::size_t>(got));
    }

private:
    int fd_;
    sockaddr_in to_{};
};

class KeyingServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            tableSet.load(TELVANE_TABLES_DIR "/ENGLISH.CWD", TELVANE_TABLES_DIR "/JAPANESE.CWD"));
        ASSERT_TRUE(tableSet.sendsKana());
    }
    void start(KeyingOutput& output, int speed_wpm = 40, KeyArbiter* arbiter = nullptr) {
        SessionOptions options;
        options.defaults.speed_wpm = speed_wpm;
        options.arbiter = arbiter;
        options.onSenderStart = raiseSenderPriority; // as the servers of the program do
        const std::size_t logged = logLines().size();
        session = std::make_unique<KeyingSession>(output, tables, options,
                                                  [this](const std::string& line) {
                                                      std::lock_guard<std::mutex> lock(logMutex);
                                                      log.push_back(line);
                                                  });
        // The priority's line first, so each request's line that sendTaken
        // waits for is the request's own.
        for (int wait = 0; wait < 500 && logLines().size() == logged; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server = std::make_unique<UdpKeyingServer>(*session);
        std::string why;
        ASSERT_TRUE(server->start(kLoopbackAddress, 0, why)) << why;
        client = std::make_unique<Client>(server->port());
    }
    void TearDown() override {
        if (session)
            session->stop();
        if (server)
            server->stop();
    }
    KeyingPlan planOf(const std::string& text, int speed_wpm) {
        return planText(text, PlanSettings{speed_wpm, 0}, tables);
    }
    // Sends a datagram and waits until the server has taken it (its log line).
    void sendTaken(const std::string& datagram) {
        const std::size_t before = logLines().size();
        client->send(datagram);
        for (int wait = 0; wait < 500 && logLines().size() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    KeyingTableSet tableSet;
    const KeyingTables& tables = tableSet.tables();
    RecordingKey key;   // outlives the session, which ends in TearDown
    KeyArbiter arbiter; // so does the key shared with the window
    std::unique_ptr<KeyingSession> session;
    std::unique_ptr<UdpKeyingServer> server;
    std::unique_ptr<Client> client;
    std::mutex logMutex;
    std::vector<std::string> log;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST_F(KeyingServerTest, ParisAtTwentyWpmKeysThePlannedEdges) {
    start(key, 20);
    sendTaken("PARIS");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(10)));
    const KeyingPlan plan = planOf("PARIS", 20);
    const auto marks = key.marks();
    ASSERT_EQ(marks.size(), plan.marks.size());
    // Each edge against the plan, from the first key down. The bound is loose
    // for a shared machine; a dot (60 ms) and a dash (180 ms) stay apart.
    double worst_ms = 0;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const double down = ms(marks[k].first - marks[0].first) - plan.marks[k].from_us / 1000.0;
        const double up = ms(marks[k].second - marks[0].first) - plan.marks[k].to_us / 1000.0;
        worst_ms = std::max({worst_ms, std::abs(down), std::abs(up)});
    }
    EXPECT_LT(worst_ms, 25.0);
    RecordProperty("worst_edge_ms", std::to_string(worst_ms));
    std::printf("worst edge %.3f ms from the plan\n", worst_ms);
    EXPECT_FALSE(key.keyIsDown());
}

// Handed over ahead, the edges are the plan's to the microsecond, however the
// sending thread was scheduled; an abort cuts at its own time (in word mode at
// the end of the word being sent), and nothing sounds after.
TEST_F(KeyingServerTest, AnOutputThatRendersAheadGetsThePlanExactly) {
    struct Case {
        const char* name;
        std::string text;
        int abortAfter_ms; // -1: none
        bool wordMode;
        long long longest_us;
    };
    const Case cases[] = {
        {"whole text", "PARIS PARIS", -1, false, 0},
        {"long marks keyed again",
         "\x1b"
         "c1",
         -1, false, 300000},
        {"abort", "PARIS PARIS", 700, false, 0},
        {"abort in word mode", "PARIS PARIS", 700, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AheadKey ahead;
        ahead.longest_us = c.longest_us;
        start(ahead, 20);
        if (c.wordMode)
            sendTaken("\x1b"
                      "6");
        sendTaken(c.text);
        Clock::time_point aborted{};
        if (c.abortAfter_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.abortAfter_ms));
            aborted = Clock::now();
            sendTaken("\x1b"
                      "4");
        }
        ASSERT_TRUE(session->waitIdle(std::chrono::seconds(15)));
        const auto marks = ahead.marks();
        const KeyingPlan plan = c.longest_us > 0 ? planTune(1000000) : planOf(c.text, 20);
        session->stop();
        ASSERT_FALSE(marks.empty());
        const auto start = marks[0].first;
        auto at = [&](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::microseconds>(t - start).count();
        };
        if (c.longest_us > 0) {
            // A second's mark as 300 ms pieces, edge to edge.
            ASSERT_EQ(marks.size(), 4u);
            for (std::size_t k = 0; k + 1 < marks.size(); ++k)
                EXPECT_EQ(marks[k].second, marks[k + 1].first);
            EXPECT_EQ(at(marks.back().second), 1000000);
        } else {
            if (c.abortAfter_ms < 0)
                EXPECT_EQ(marks.size(), plan.marks.size());
            else
                EXPECT_LT(marks.size(), plan.marks.size());
            ASSERT_LE(marks.size(), plan.marks.size());
            for (std::size_t k = 0; k < marks.size(); ++k) {
                EXPECT_EQ(at(marks[k].first), plan.marks[k].from_us) << k;
                // Without word mode the abort may cut the last mark short, at its own time.
                if (c.abortAfter_ms >= 0 && !c.wordMode && k + 1 == marks.size() &&
                    at(marks[k].second) != plan.marks[k].to_us) {
                    EXPECT_LT(at(marks[k].second), plan.marks[k].to_us);
                    EXPECT_LT(std::abs(ms(marks[k].second - ahead.cutAt())), 1.0);
                } else {
                    EXPECT_EQ(at(marks[k].second), plan.marks[k].to_us) << k;
                }
            }
            if (c.abortAfter_ms >= 0) {
                EXPECT_LT(ms(ahead.cutAt() - aborted), 50.0);
                if (c.wordMode) // the word being sent ends whole
                    EXPECT_EQ(at(marks.back().second), plan.wordEnds_us[0]);
                else
                    EXPECT_LE(marks.back().second, ahead.cutAt());
            }
        }
        server->stop();
        session.reset();
        server.reset();
    }
}

// The key shared with the main window: a text waits while the window plays and
// follows whole once it ends; the server holds the key while texts follow one
// another, so the window cannot cut in; an abort drops a text that waits.
TEST_F(KeyingServerTest, TextsWaitWhileTheWindowKeysTheSameKey) {
    using Holder = KeyArbiter::Holder;
    start(key, 40, &arbiter);
    ASSERT_TRUE(arbiter.take(Holder::Window));
    sendTaken("EE");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(key.events().empty()) << "nothing while the window plays";
    EXPECT_FALSE(session->waitIdle(std::chrono::milliseconds(0)));
    const auto logged = logLines();
    EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                           [](const std::string& l) { return l.find("waiting") == 0; }),
              logged.end());

    arbiter.release(Holder::Window);
    sendTaken("TT");
    for (int wait = 0; wait < 200 && !key.keyIsDown(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(arbiter.take(Holder::Window)) << "the server keys";
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(key.marks().size(), 4u) << "both texts whole";
    EXPECT_EQ(arbiter.holder(), Holder::Nobody) << "free once nothing is queued";

    ASSERT_TRUE(arbiter.take(Holder::Window));
    sendTaken("EEEE");
    sendTaken("\x1b"
              "4");
    EXPECT_TRUE(session->waitIdle(std::chrono::seconds(1))) << "the waiting text is dropped";
    arbiter.release(Holder::Window);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(key.marks().size(), 4u);
    EXPECT_EQ(arbiter.holder(), Holder::Nobody);
}

TEST_F(KeyingServerTest, AbortPutsTheKeyUpAndDropsTheQueue) {
    start(key, 20);
    client->send("TTTTTTTTTT");
    client->send("EEEE");
    // Abort while a dash (180 ms) is down.
    for (int wait = 0; wait < 200 && !key.keyIsDown(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(key.keyIsDown());
    const auto aborted = Clock::now();
    sendTaken("\x1b"
              "4");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(2)));
    const auto events = key.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().what, 'U');
    EXPECT_LT(ms(events.back().at - aborted), 50.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(key.events().size(), events.size()); // nothing more was sent
}

TEST_F(KeyingServerTest, ReplyComesAfterTheMessage) {
    start(key, 40);
    client->send("\x1b"
                 "hcat");
    client->send("PURRING");
    EXPECT_EQ(client->receive(std::chrono::seconds(5)), "hcat");
    const auto replied = Clock::now();
    ASSERT_FALSE(key.marks().empty());
    EXPECT_LE(key.marks().back().second, replied);
    EXPECT_EQ(key.marks().size(), planOf("PURRING", 40).marks.size());
    // Once only: the next text sends no reply.
    client->send("E");
    EXPECT_EQ(client->receive(std::chrono::milliseconds(500)), "(none)");
    // An abort drops a reply still due.
    client->send("\x1b"
                 "hdog");
    client->send("TTTTTTTT");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client->send("\x1b"
                 "4");
    EXPECT_EQ(client->receive(std::chrono::milliseconds(800)), "(none)");
}

// An output that sounds each edge some time behind it (a sound server's
// stream): the reply waits for the end to have sounded, not only been handed on.
TEST_F(KeyingServerTest, AReplyWaitsUntilTheTextHasSounded) {
    AheadKey ahead;
    ahead.delay = std::chrono::milliseconds(400);
    start(ahead, 40);
    client->send("\x1b"
                 "hcat");
    client->send("PURRING");
    EXPECT_EQ(client->receive(std::chrono::seconds(5)), "hcat");
    const auto replied = Clock::now();
    const auto marks = ahead.marks();
    ASSERT_EQ(marks.size(), planOf("PURRING", 40).marks.size());
    EXPECT_GE(replied, marks.back().second + ahead.delay);
    session->stop(); // before the output goes
}

TEST_F(KeyingServerTest, SpeedProsignsAndKanaReachTheKey) {
    start(key, 40);
    struct Case {
        std::string datagram;
        int speed_wpm;
    };
    for (const Case& c : std::vector<Case>{{"E+E-E", 40}, {"5NN=TU<", 40}, {"ア", 40}}) {
        const std::size_t before = key.marks().size();
        sendTaken(c.datagram);
        ASSERT_TRUE(session->waitIdle(std::chrono::seconds(10)));
        EXPECT_EQ(key.marks().size() - before, planOf(c.datagram, c.speed_wpm).marks.size())
            << c.datagram;
    }
    // ESC 2 sets the speed of what follows: a dot at 60 WPM is 20 ms.
    sendTaken("\x1b"
              "260");
    sendTaken("E");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(2)));
    EXPECT_EQ(session->settings().speed_wpm, 60);
    const auto dot = key.marks().back();
    EXPECT_LT(ms(dot.second - dot.first), 40.0);
}

TEST_F(KeyingServerTest, HostileDatagramsNeverKeyBeyondTheirTextNorLeavePttOn) {
    std::mt19937 random(37);
    auto randomBytes = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() & 0xFF);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::string> datagrams;
    };
    std::vector<Case> cases;
    Case noise{"random bytes", {}};
    for (int k = 0; k < 300; ++k)
        noise.datagrams.push_back(randomBytes(1 + random() % 600));
    cases.push_back(noise);
    Case commands{"random commands", {}};
    for (int k = 0; k < 300; ++k)
        commands.datagrams.push_back("\x1b" + randomBytes(1 + random() % 12));
    cases.push_back(commands);
    cases.push_back({"oversize", {std::string(60000, 'T'), std::string(kMaxDatagram + 1, 'E')}});
    Case flood{"flood", {}};
    for (int k = 0; k < 5000; ++k)
        flood.datagrams.push_back("EE");
    cases.push_back(flood);
    cases.push_back({"endless tune",
                     {"\x1b"
                      "c999999"}});
    cases.push_back({"PTT left on",
                     {"\x1b"
                      "a1",
                      "\x1b"
                      "d50",
                      "TEST"}});
    cases.push_back({"exit refused",
                     {"\x1b"
                      "5"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingKey pttKey(true);
        start(pttKey, 60);
        for (const std::string& datagram : c.datagrams)
            client->send(datagram);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Whatever came, the server still answers and sends.
        client->send("\x1b"
                     "4");
        client->send("\x1b"
                     "hok");
        client->send("E");
        EXPECT_EQ(client->receive(std::chrono::seconds(5)), "hok");
        EXPECT_FALSE(session->exitRequested());
        session->stop();
        server->stop();
        // No mark longer than the longest a text asks (a dash at 5 WPM) but
        // the tune, which stops at 10 s (here at the abort).
        for (const auto& mark : pttKey.marks())
            EXPECT_LE(ms(mark.second - mark.first), 10000.0 + 50);
        EXPECT_FALSE(pttKey.keyIsDown());
        EXPECT_FALSE(pttKey.pttIsOn());
        session.reset();
        server.reset();
    }
    // A refused request leaves one log line saying why.
    bool refused = false;
    for (const std::string& line : logLines())
        refused = refused || line.find("refused") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(KeyingServerTest, QueuedTextsStandAWordApart) {
    start(key, 40); // a unit of 30 ms
    client->send("E");
    sendTaken("T");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(5)));
    const auto marks = key.marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(ms(marks[1].first - marks[0].second), 7 * 30.0, 15.0);
}

TEST_F(KeyingServerTest, LongMarksAreKeyedAgainWhereTheOutputCannotHoldThem) {
    // An output that sounds 300 ms at most, as the tone its own sample.
    key.longest_us = 300000;
    start(key);
    sendTaken("\x1b"
              "c1");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(5)));
    const auto marks = key.marks();
    ASSERT_EQ(marks.size(), 4u); // 300 + 300 + 300 + 100 ms
    for (std::size_t k = 1; k < marks.size(); ++k)
        EXPECT_LT(ms(marks[k].first - marks[k - 1].second), 1.0); // edge to edge
    EXPECT_NEAR(ms(marks.back().second - marks.front().first), 1000.0, 25.0);
}

TEST_F(KeyingServerTest, ListensOnLoopbackOnly) {
    EXPECT_TRUE(UdpKeyingServer::isLoopback("127.0.0.1"));
    EXPECT_TRUE(UdpKeyingServer::isLoopback("::1"));
    EXPECT_FALSE(UdpKeyingServer::isLoopback("0.0.0.0"));
    EXPECT_FALSE(UdpKeyingServer::isLoopback("192.168.1.2"));
    start(key);
    std::string why;
    UdpKeyingServer second(*session);
    EXPECT_FALSE(second.start(kLoopbackAddress, server->port(), why));
    EXPECT_NE(why.find("cannot listen"), std::string::npos) << why;
    EXPECT_FALSE(second.start("localhost:x", 0, why));
}

// rigctld with Hamlib's dummy radio, its debug output in a file.
class Rigctld {
public:
    Rigctld(const std::string& logPath, int port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::freopen(logPath.c_str(), "w", stderr);
            std::freopen(logPath.c_str(), "a", stdout);
            const std::string portText = std::to_string(port);
            ::execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", portText.c_str(),
                     "-vvvvv", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Rigctld() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(KeyingServerTest, RadioThroughRigctldGetsTheText) {
    test::TempDir folder;
    const std::string rigLog = folder.file("rigctld.log");
    const int rigPort = 45000 + static_cast<int>(::getpid() % 1000);
    Rigctld rigctld(rigLog, rigPort);
    RadioSettings settings;
    settings.port = "127.0.0.1:" + std::to_string(rigPort);
    std::unique_ptr<HamlibOutput> radio;
    std::string why;
    for (int attempt = 0; attempt < 50; ++attempt) {
        radio = std::make_unique<HamlibOutput>(settings);
        if (radio->open(why))
            break;
        radio.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(radio) << why;
    start(*radio, 30);
    client->send("\x1b"
                 "hsent");
    client->send("CQ TEST DE JA1ABC");
    EXPECT_EQ(client->receive(std::chrono::seconds(15)), "hsent");
    client->send("\x1b"
                 "a1");
    client->send("\x1b"
                 "a0");
    // An abort stops the radio's keyer, or says why it could not (the dummy
    // radio has no stop).
    client->send("TEST TEST TEST");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sendTaken("\x1b"
              "4");
    ASSERT_TRUE(session->waitIdle(std::chrono::seconds(5)));
    session->stop();
    server->stop();
    radio.reset();
    bool stopNoted = false;
    for (const std::string& line : logLines())
        stopNoted = stopNoted || line.find("cannot stop its keyer") != std::string::npos;
    EXPECT_TRUE(stopNoted);
    const std::string logged = readFile(rigLog);
    EXPECT_NE(logged.find("dummy_send_morse"), std::string::npos);
    EXPECT_NE(logged.find("CQ TEST DE JA1ABC"), std::string::npos) << logged.substr(0, 2000);
    EXPECT_NE(logged.find("KEYSPD 30"), std::string::npos);
    EXPECT_NE(logged.find("set_ptt"), std::string::npos);
    EXPECT_NE(logged.find("stop_morse"), std::string::npos);
}

} // namespace
