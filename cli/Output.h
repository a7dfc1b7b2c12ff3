#pragma once
// What the commands write: their error and warning lines on standard error,
// their results on standard output.

#include <QString>

#include <string>

namespace telvane {

// "telvane-cli: PROBLEM" and the usage text; kExitUsage.
int usageError(const QString& problem, const char* usage);
// "telvane-cli: LINE" on standard error; kExitFailure.
int fail(const QString& line);
// "telvane-cli: LINE" on standard error, for a warning that ends nothing.
void printError(const QString& line);
// A line of standard output.
void print(const QString& text);

// Standard output, written line by line: a write that fails (a full disk, a
// closed descriptor) is an error of the command, named once, and ends it.
bool outputFailed(bool flush = true);
// The exit code of a command that ended well, unless its output could not be written.
int finished(int exitCode);

// A Morse text (code page 932) as shown: "･" for a dot, "." with --ascii.
QString showSymbols(const std::string& cp932, bool ascii);
// A Morse text as a line of standard output.
void printSymbols(const std::string& cp932, bool ascii);

// Code page 932 text as UTF-8.
std::string utf8(const std::string& cp932);
// A UTF-8 text as a JSON string, quotes included.
std::string jsonString(const std::string& text);

} // namespace telvane
