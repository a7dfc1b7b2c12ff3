#include "cli/TextInput.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace telvane {
namespace {

// The lines of a text stream, as they come. A line is converted whole, at
// some tens of bytes of memory for each of its bytes, so a line longer than
// kMaxLineBytes is refused as it comes (tooLong() then says so) instead of
// filling the memory.
class LineReader {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

    explicit LineReader(std::FILE* stream) : stream_(stream) {}

    bool next(QString& line) {
        buffer_.clear();
        int c = 0;
        while ((c = getc_unlocked(stream_)) != EOF && c != '\n') {
            if (buffer_.size() == kMaxLineBytes) {
                tooLong_ = true;
                return false;
            }
            buffer_ += static_cast<char>(c);
        }
        if (c == EOF && buffer_.empty())
            return false;
        ++number_;
        if (!buffer_.empty() && buffer_.back() == '\r')
            buffer_.pop_back();
        line = QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size()));
        return true;
    }
    // The reading stopped at a line longer than kMaxLineBytes: line number() + 1.
    bool tooLong() const { return tooLong_; }
    std::size_t number() const { return number_; }

private:
    std::FILE* stream_;
    std::string buffer_;
    std::size_t number_ = 0;
    bool tooLong_ = false;
};

} // namespace

int forEachText(const TableOptions& options, const std::function<void(const QString&)>& convert) {
    if (!options.words.isEmpty()) {
        convert(options.words.join(QLatin1Char(' ')));
        return kExitSuccess;
    }
    std::FILE* stream = stdin;
    if (!options.file.isEmpty()) {
        QString problem;
        const int fd = openFileOrStandardInput(options.file, problem);
        if (fd >= 0 && fd != STDIN_FILENO)
            stream = ::fdopen(fd, "r");
        if (fd < 0 || stream == nullptr) {
            if (problem.isEmpty())
                problem = QString::fromLocal8Bit(std::strerror(errno));
            return fail(QStringLiteral("cannot read %1: %2").arg(options.file, problem));
        }
    }
    LineReader lines(stream);
    QString line;
    errno = 0;
    while (lines.next(line)) {
        convert(line);
        if (outputFailed())
            break;
    }
    const bool failed = std::ferror(stream) != 0;
    const int readError = errno;
    if (stream != stdin)
        std::fclose(stream);
    const QString source = options.file.isEmpty() ? QStringLiteral("standard input") : options.file;
    if (lines.tooLong())
        return fail(QStringLiteral("%1: line %2 is longer than %3 bytes, the most a line may be; "
                                   "break the text into lines")
                        .arg(source)
                        .arg(lines.number() + 1)
                        .arg(LineReader::kMaxLineBytes));
    if (failed)
        return fail(QStringLiteral("cannot read %1: %2")
                        .arg(source, QString::fromLocal8Bit(std::strerror(readError))));
    return kExitSuccess;
}

} // namespace telvane
