/*
 * Handles the command line in two passes that share one convention: an empty optional means carry
 * on, a value is the exit code to end with. The first pass reads the raw argv and only prints. The
 * second accepts nothing but the folder options, has the folder prepared, and then makes it
 * current, so a relative DIR is resolved against the starting folder both times.
 */
#include "app/CommandLine.h"

#include "core/seams/Messages.h"
#include "core/settings/WorkingFolder.h"
#include "platform/desktop/InstalledData.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace telvane {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: telvane [--home | --folder DIR] [Qt options]\n"
    "       telvane --version | --help\n"
    "Morse code (CW): text to Morse and back, playback, keying and reception.\n"
    "\n"
    "  --home        work in ~/Telvane (the desktop menu entry starts Telvane so)\n"
    "  --folder DIR  work in DIR\n"
    "                Either folder is created when missing and gets the bundled\n"
    "                tables ENGLISH.CWD and JAPANESE.CWD when it holds no table.\n"
    "                Without them Telvane works in the current folder.\n"
    "  --version     print the version and exit\n"
    "  --help, -h    print this help and exit\n";

int usageError(const QString& problem) {
    std::fprintf(stderr, "telvane: %s\n%s", problem.toUtf8().constData(), kUsage);
    return kExitUsage;
}

} // namespace

// The whole of argv is scanned and the first match wins, so --help is answered even after an
// option that enterWorkingFolder would refuse.
std::optional<int> answerInformationRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("telvane %s\n", TELVANE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> enterWorkingFolder(const QStringList& arguments) {
    QString folder;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool home = arg == QLatin1String("--home");
        if (!home && arg != QLatin1String("--folder"))
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        // A non-empty folder doubles as the mark that one was named, so repeating --home is
        // refused too. This is why an empty DIR is rejected below: it would pass for no option at
        // all.
        if (!folder.isEmpty())
            return usageError(QStringLiteral("only one folder can be named"));
        if (home) {
            folder = QDir::homePath() + QStringLiteral("/Telvane");
        } else {
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty())
                return usageError(QStringLiteral("--folder needs a folder"));
            // Steps over the value so that the loop does not read it as an option: with --folder
            // at 1 and cw at 2, i becomes 2 and the loop goes on at 3.
            folder = arguments[++i];
        }
    }
    if (folder.isEmpty())
        return std::nullopt;

    const QByteArray tables =
        QFile::encodeName(installedDataDirectory() + QStringLiteral("/tables"));
    const FolderSetup setup =
        prepareWorkingFolder(QFile::encodeName(folder).toStdString(), tables.toStdString());
    if (!setup.usable || !QDir::setCurrent(folder)) {
        // An empty problem here means the setup succeeded and only the change of folder failed, so
        // the message is made here.
        const std::string problem = setup.problem.empty()
                                        ? "作業フォルダに移れません：" + folder.toStdString()
                                        : setup.problem;
        showMessage(problem, kAppCaption, MessageIcon::Error);
        return kExitFailure;
    }
    // The folder works without the bundled tables: the list stays empty and the
    // user may make a table with the editor.
    if (!setup.problem.empty())
        showMessage(setup.problem, kAppCaption, MessageIcon::Warning);
    return std::nullopt;
}

} // namespace telvane
