#pragma once
// The files the commands read, named on the command line.

#include <QString>

#include <string>

namespace telvane {

// A table installed with the program (ENGLISH.CWD, JAPANESE.CWD), by the
// place of the data beside the executable.
QString shippedTable(const char* name);

// A name from the command line as the file system spells it.
std::string nativePath(const QString& path);

// Both names are of one file (through a link or another spelling too).
bool sameFile(const QString& a, const QString& b);

// The file named, opened for reading, or standard input for "-": its
// descriptor, or -1 with the reason in problem. A file that is neither a
// regular file nor a stream (a directory, a device) is refused, since a
// device may never end.
int openFileOrStandardInput(const QString& name, QString& problem);

// Closes a descriptor that openFileOrStandardInput gave, unless it is
// standard input, when it goes out of scope.
class InputCloser {
public:
    explicit InputCloser(int fd) : fd_(fd) {}
    ~InputCloser();
    InputCloser(const InputCloser&) = delete;
    InputCloser& operator=(const InputCloser&) = delete;

private:
    int fd_;
};

} // namespace telvane
