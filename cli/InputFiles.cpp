/*
 * Turns names from the command line into paths, file identities and descriptors. A QString goes
 * through nativePath before stat or open sees it. The descriptor that comes out can be owned by an
 * InputCloser, which leaves standard input open.
 */
#include "cli/InputFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvane {

QString shippedTable(const char* name) {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/" TELVANE_DATA_FROM_BIN "/tables/") + QLatin1String(name);
}

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool sameFile(const QString& a, const QString& b) {
    struct stat one {};
    struct stat two {};
    // A name that cannot be examined, such as an output not created yet, gives false, so it counts
    // as a different file.
    return ::stat(nativePath(a).c_str(), &one) == 0 && ::stat(nativePath(b).c_str(), &two) == 0 &&
           one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

int openFileOrStandardInput(const QString& name, QString& problem) {
    if (name == QLatin1String("-"))
        return STDIN_FILENO;
    const int fd = ::open(nativePath(name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // fstat looks at the opened descriptor, so the type checked below is that of the very file
    // that will be read.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? QStringLiteral("a directory")
                                        : QStringLiteral("not a regular file or a stream");
        ::close(fd);
        return -1;
    }
    return fd;
}

InputCloser::~InputCloser() {
    if (fd_ >= 0 && fd_ != STDIN_FILENO)
        ::close(fd_);
}

} // namespace telvane
