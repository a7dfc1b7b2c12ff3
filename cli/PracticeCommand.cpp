/*
 * Makes one practice lesson and writes it as a WAV file, with its text on standard output. run()
 * settles the arguments first and fills in what depends on several of them after the loop, so
 * their order does not matter. It then loads the table and, if one is named, the switch table,
 * lets prepareLesson build the course, the key and the plan, and renders the plan into the file.
 * Notices and errors go to standard error, so that standard output carries the key alone.
 */
#include "cli/PracticeCommand.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "cli/TableSession.h"
#include "core/codetable/LoadedTable.h"
#include "core/practice/Lesson.h"
#include "core/sound/WavFile.h"
#include "platform/cp932/Cp932Codec.h"

#include <QString>

#include <cstdio>

namespace telvane {

const char PracticeCommand::kUsage[] =
    "  practice --table FILE --lesson N [--minutes M] [--wpm W] [--farnsworth F]\n"
    "           [--kind groups|words|calls|qso] [--seed S] [--pitch HZ] [--switch FILE]\n"
    "           -o OUT.wav\n"
    "                                   a lesson of the Koch course as a WAV file, its\n"
    "                                   text (the key) on standard output; the same seed\n"
    "                                   gives the same lesson. Lesson N: the first N\n"
    "                                   characters of the course (2 or more); 1 to 10\n"
    "                                   minutes (1), 5 to 60 WPM (20), Farnsworth 5 to\n"
    "                                   60 WPM (the character speed), pitch 300 to 1500\n"
    "                                   Hz (700). qso with --switch JAPANESE.CWD: a\n"
    "                                   Japanese contact going over with ホレ and back\n"
    "                                   with ラタ\n";

namespace {

int usage(const QString& problem) {
    return usageError(problem, PracticeCommand::kUsage);
}

} // namespace

int PracticeCommand::run(const Arguments& args, CommandContext&) {
    QString table, switchPath, output;
    LessonSettings settings;
    // 0 means that no lesson was given. The option accepts 2 to 200, so a user cannot enter this
    // value.
    settings.lesson = 0;
    settings.farnsworth = 0; // none given: the character speed
    double pitch_hz = 700;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args[i + 1] : QString();
        // Reads the option's value into a setting and moves i past it. On a bad or missing value
        // it prints the usage itself, leaves the setting as it was and returns false, so the
        // callers only return kExitUsage.
        auto number = [&](int low, int high, int& into) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!hasValue || !ok || n < low || n > high) {
                usage(QStringLiteral("%1 takes %2 to %3").arg(arg).arg(low).arg(high));
                return false;
            }
            into = n;
            ++i;
            return true;
        };
        // The three options share one branch, and the conditional below picks the variable that is
        // assigned. A repeated option overwrites the earlier value.
        if (arg == QLatin1String("--table") || arg == QLatin1String("--switch") ||
            arg == QLatin1String("-o")) {
            if (!hasValue)
                return usage(QStringLiteral("%1 needs a file").arg(arg));
            (arg == QLatin1String("--table")    ? table
             : arg == QLatin1String("--switch") ? switchPath
                                                : output) = value;
            ++i;
        } else if (arg == QLatin1String("--lesson")) {
            if (!number(2, 200, settings.lesson))
                return kExitUsage;
        } else if (arg == QLatin1String("--minutes")) {
            int minutes = 0;
            if (!number(1, 10, minutes))
                return kExitUsage;
            settings.minutes = minutes;
        } else if (arg == QLatin1String("--wpm")) {
            if (!number(kMinPracticeWpm, kMaxPracticeWpm, settings.wpm))
                return kExitUsage;
        } else if (arg == QLatin1String("--farnsworth")) {
            if (!number(kMinPracticeWpm, kMaxPracticeWpm, settings.farnsworth))
                return kExitUsage;
        } else if (arg == QLatin1String("--pitch")) {
            // number() fills an int, so the pitch passes through a local on its way to the double.
            int pitch = 0;
            if (!number(300, 1500, pitch))
                return kExitUsage;
            pitch_hz = pitch;
        } else if (arg == QLatin1String("--seed")) {
            bool ok = false;
            const qulonglong seed = value.toULongLong(&ok);
            // Parsed as 64 bits and then limited to 4294967295, so the cast below loses nothing:
            // 4294967296 is refused and does not wrap to 0.
            if (!hasValue || !ok || seed > 0xFFFFFFFFull)
                return usage(QStringLiteral("--seed takes 0 to 4294967295"));
            settings.seed = static_cast<std::uint32_t>(seed);
            ++i;
        } else if (arg == QLatin1String("--kind")) {
            if (!hasValue || !lessonKindFromName(value.toStdString(), settings.kind))
                return usage(QStringLiteral("--kind takes groups, words, calls or qso"));
            ++i;
        } else {
            return usage(QStringLiteral("practice does not take %1").arg(arg));
        }
    }
    if (table.isEmpty())
        return usage(QStringLiteral("--table FILE is required"));
    if (settings.lesson == 0)
        return usage(QStringLiteral("--lesson N is required"));
    if (output.isEmpty())
        return usage(QStringLiteral("practice needs -o OUT.wav"));
    // Farnsworth speed may not exceed the character speed: --wpm 20 --farnsworth 30 gives 20, and
    // so does leaving it out. This waits until the loop is over because --wpm may come after
    // --farnsworth.
    if (settings.farnsworth == 0 || settings.farnsworth > settings.wpm)
        settings.farnsworth = settings.wpm;
    // Checked before anything is written, since the WAV file would replace the table. An output
    // that does not exist yet is no table and passes.
    if (sameFile(table, output) || (!switchPath.isEmpty() && sameFile(switchPath, output)))
        return fail(QStringLiteral("%1 is a table; the WAV file needs another file").arg(output));

    LoadedTable loaded;
    if (!loaded.load(nativePath(table)))
        return fail(
            QStringLiteral("cannot open table %1: %2").arg(table, tableProblem(loaded.failure())));
    // Both are declared outside the block below because prepareLesson gets a pointer to switching
    // after that block has ended.
    LoadedTable switchLoaded;
    SwitchTable switching;
    if (!switchPath.isEmpty()) {
        if (!switchLoaded.load(nativePath(switchPath)))
            return fail(QStringLiteral("cannot open switch table %1: %2")
                            .arg(switchPath, tableProblem(switchLoaded.failure())));
        switching = switchTableOf(switchLoaded);
        // A file can load well and still be no use for switching, so this is an error apart from a
        // failed load.
        if (!switching.canSwitch())
            return fail(QStringLiteral("switch table %1 has no start and end signs to switch on")
                            .arg(switchPath));
    }
    // A null pointer tells prepareLesson that no switch table was named.
    const PreparedLesson lesson =
        prepareLesson(loaded, switchPath.isEmpty() ? nullptr : &switching, settings);
    if (!lesson.problem.empty())
        return fail(QStringLiteral("%1: %2").arg(table, QString::fromStdString(lesson.problem)));
    // Too high a lesson number is reported and not refused: asking for 200 in a course of 40
    // prints that this is lesson 40.
    if (settings.lesson > lesson.course.lessons())
        std::fprintf(stderr, "telvane-cli: the course of %s has %d lessons; this is lesson %d\n",
                     table.toUtf8().constData(), lesson.course.lessons(), lesson.course.lessons());
    if (lesson.wordsBeyondLesson)
        std::fprintf(stderr, "telvane-cli: too few words are made of this lesson's characters; "
                             "the words are drawn from the whole list\n");
    std::string error;
    // The file is written before the key is printed, so a failed write leaves standard output
    // empty.
    if (!writeWavFile(nativePath(output), renderPlan(lesson.plan, pitch_hz), &error))
        return fail(
            QStringLiteral("cannot write %1 (%2); an old file of that name is kept as it was")
                .arg(output, QString::fromStdString(error)));
    const QByteArray key = fromCp932(lesson.key).toUtf8();
    // Written by length and without an added line break, so the output is exactly the bytes of the
    // key.
    std::fwrite(key.constData(), 1, static_cast<std::size_t>(key.size()), stdout);
    return kExitSuccess;
}

} // namespace telvane
