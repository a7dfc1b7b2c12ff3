// A stand-in for the USB keying interface library, for tests only: every call
// is appended with its arguments to the file named by TELVANE_KEYER_LOG, and
// usbif4cwOpen returns the value of TELVANE_KEYER_OPEN_RESULT (default 0), and
// usbif4cwLastError the text of TELVANE_KEYER_FAILURE.
// Built without usbif4cwWriteData when STANDIN_WITHOUT_WRITE is defined.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void log(const char* line) {
    const char* path = std::getenv("TELVANE_KEYER_LOG");
    if (!path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t usbif4cwOpen(std::int32_t port) {
    char line[64];
    std::snprintf(line, sizeof line, "open %d", port);
    log(line);
    const char* result = std::getenv("TELVANE_KEYER_OPEN_RESULT");
    return result ? std::atoi(result) : 0;
}

// The reason of a failed open, from TELVANE_KEYER_FAILURE; without it, none.
__attribute__((visibility("default"))) const char* usbif4cwLastError() {
    const char* reason = std::getenv("TELVANE_KEYER_FAILURE");
    return reason ? reason : "";
}

__attribute__((visibility("default"))) void usbif4cwClose() {
    log("close");
}

#ifndef STANDIN_WITHOUT_WRITE
__attribute__((visibility("default"))) void usbif4cwWriteData(std::int32_t port,
                                                              std::int32_t data) {
    char line[64];
    std::snprintf(line, sizeof line, "write %d %d", port, data);
    log(line);
}
#endif
}
