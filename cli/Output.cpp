/*
 * Writes the commands' results to standard output and their problems to standard error, and turns
 * both into exit codes. Text is held as QString or code page 932 and leaves as UTF-8. The print
 * functions do not check their writes; outputFailed() finds a failure afterwards from the state of
 * stdout, and finished() works it into the exit code.
 */
#include "cli/Output.h"

#include "cli/Command.h"
#include "core/codetable/CodeRecord.h"
#include "platform/cp932/Cp932Codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace telvane {

int usageError(const QString& problem, const char* usage) {
    std::fprintf(stderr, "telvane-cli: %s\n%s", problem.toUtf8().constData(), usage);
    return kExitUsage;
}

void printError(const QString& line) {
    std::fprintf(stderr, "telvane-cli: %s\n", line.toUtf8().constData());
}

int fail(const QString& line) {
    printError(line);
    return kExitFailure;
}

void print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
}

bool outputFailed(bool flush) {
    // Kept between calls: after the first failure the message is not repeated and each later call
    // returns true at once.
    static int failure = 0;
    if (failure == 0 && ((flush && std::fflush(stdout) != 0) || std::ferror(stdout))) {
        failure = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "telvane-cli: cannot write standard output: %s\n",
                     std::strerror(failure));
    }
    return failure != 0;
}

int finished(int exitCode) {
    // An earlier error keeps its own code; the output is then not even flushed here.
    return exitCode == kExitSuccess && outputFailed() ? kExitFailure : exitCode;
}

QString showSymbols(const std::string& cp932, bool ascii) {
    QString text = fromCp932(cp932);
    if (ascii)
        text.replace(QStringLiteral("･"), QStringLiteral("."));
    return text;
}

// A Morse text holds only spaces, dashes and dots, which go to UTF-8 byte by
// byte; a long text is printed without a round through QString.
void printSymbols(const std::string& cp932, bool ascii) {
    std::string line;
    // A dot takes three bytes in UTF-8, so this is room for a text of dots alone and the line
    // break.
    line.reserve(cp932.size() * 3 + 1);
    for (char c : cp932) {
        if (c == kDot)
            line += ascii ? "." : "･";
        else if (c == ' ' || c == kDash)
            line += c;
        else
            return print(showSymbols(cp932, ascii));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string utf8(const std::string& cp932) {
    return fromCp932(cp932).toStdString();
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace telvane
