#pragma once
// Points the stand-in keyer library at a fresh log file and adds the binding's
// loads and frees to the same log, so a test reads the whole call sequence.

#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace telvane::test {

class KeyerLog {
public:
    explicit KeyerLog(KeyerLibrary& keyer, const char* openResult = nullptr)
        : keyer_(keyer), path_(dir_.file("keyer.log")) {
        ::setenv("TELVANE_KEYER_LOG", path_.c_str(), 1);
        if (openResult)
            ::setenv("TELVANE_KEYER_OPEN_RESULT", openResult, 1);
        else
            ::unsetenv("TELVANE_KEYER_OPEN_RESULT");
        keyer_.setTrace([path = path_](std::string_view event) {
            std::ofstream(path, std::ios::app) << event << '\n';
        });
    }
    ~KeyerLog() {
        keyer_.setTrace(nullptr);
        ::unsetenv("TELVANE_KEYER_LOG");
        ::unsetenv("TELVANE_KEYER_OPEN_RESULT");
    }
    KeyerLog(const KeyerLog&) = delete;
    KeyerLog& operator=(const KeyerLog&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

private:
    KeyerLibrary& keyer_;
    TempDir dir_;
    std::string path_;
};

} // namespace telvane::test
