// Keys the shipped keyer library's line and then ends the way its first
// argument says: "exit", "return", or a signal name ("TERM", "INT", "ABRT",
// "SEGV"). Every line change, and a release from a signal or exit handler, is
// appended to the file named by the second argument; the port is the one of
// TLV.INI in the current folder (a pseudo-terminal: lines are only noted).

#include "keyer/ModemLines.h"
#include "keyer/SerialKeyer.h"
#include "platform/usbkeyer/KeyerLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class LoggedLines : public telvane::keyer::ModemLines {
public:
    explicit LoggedLines(int log) : log_(log) {}
    bool attach(int, std::string&) override { return true; }
    bool set(int, unsigned lines, bool asserted) override {
        if (lines & telvane::keyer::kLineDtr)
            write(asserted ? "DTR up\n" : "DTR down\n");
        return true;
    }
    void releaseFromSignal(int, unsigned) noexcept override { write("release all\n"); }

private:
    void write(const char* text) noexcept {
        [[maybe_unused]] auto written = ::write(log_, text, std::strlen(text));
    }
    int log_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string how = argv[1];
    const int log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Outlives main: the exit handlers still use it.
    static LoggedLines* lines = new LoggedLines(log);
    telvane::keyer::useModemLines(lines);
    telvane::KeyerLibrary keyer;
    keyer.setLibraryName(QString::fromUtf8(argv[3]));
    if (!keyer.load() || keyer.open(0) != 0)
        return 3;
    keyer.writeData(0, telvane::kKeyDownData);
    if (how == "exit")
        std::exit(0);
    if (how == "return")
        return 0;
    const int signal = how == "TERM"   ? SIGTERM
                       : how == "INT"  ? SIGINT
                       : how == "ABRT" ? SIGABRT
                       : how == "SEGV" ? SIGSEGV
                                       : 0;
    if (signal == 0)
        return 2;
    std::raise(signal);
    return 4; // the signal should have ended the process
}
