// tgsync with a film as the reference when the system fails it (memory
// runs out, no thread can be had) or the film's name or kind is unusual.
// Each run ends with its result or one line, exit status 255, nothing
// written and the input untouched.
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString film(const char *name)
{
    return QStringLiteral(TGSHIFT_FILMS_DIR "/") + QLatin1StringView(name);
}

// What tgsync reports before it reads the reference, for the input in.srt.
const QByteArray kInputLoaded = "Input: in.srt\nloading in.srt into memory,..\n-> finished loading in.srt into memory,..\n";

// A folder with in.srt, the film a.mkv's own subtitle, and the films asked
// for, copied in under the names given; every file there readable by all.
class FilmFolder
{
public:
    explicit FilmFolder(const QList<std::pair<const char *, QString>> &films = {})
        : m_input(readFileBytes(film("a.srt")))
    {
        chmod(m_dir.path().toLocal8Bit().constData(), 0777);
        add(QStringLiteral("in.srt"), m_input);
        for (const auto &[from, name] : films)
            add(name, readFileBytes(film(from)));
    }

    QString path() const { return m_dir.path(); }

    ToolRun sync(const QString &reference, const ToolOptions &options = tgsyncOptions()) const
    {
        return runTool({QStringLiteral("--reference"), reference, QStringLiteral("--input"), QStringLiteral("in.srt")},
                       m_dir.path(), options);
    }

    // A failed run: exit status 255, nothing on standard output, the
    // folder as it was.
    void expectNothingWritten(const ToolRun &run) const
    {
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_EQ(filesBelow(m_dir.path()), m_files);
        EXPECT_TRUE(readFileBytes(m_dir.filePath(QStringLiteral("in.srt"))) == m_input);
    }

    QByteArray output() const { return readFileBytes(m_dir.filePath(QStringLiteral("in_adjusted.srt"))); }
    void removeOutput() const { QFile::remove(m_dir.filePath(QStringLiteral("in_adjusted.srt"))); }
    // A film of the given bytes, as name.
    void addFilm(const QString &name, const QByteArray &bytes) { add(name, bytes); }

private:
    void add(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFileBytes(m_dir.filePath(name), bytes));
        chmod(m_dir.filePath(name).toLocal8Bit().constData(), 0644);
        m_files = filesBelow(m_dir.path());
    }

    QTemporaryDir m_dir;
    QByteArray m_input;
    QStringList m_files;
};

QByteArray outOfMemoryReading(const QByteArray &film)
{
    return kInputLoaded + "Reference: " + film + "\nNot enough memory to read the film '" + film + "'\n";
}

// Memory that runs out on the thread that finds the speech is reported
// as the film's, from the thread that reads it.
TEST(FilmFaults, NoMemoryOnTheDetectorThread)
{
    const FilmFolder folder({{"a.mkv", QStringLiteral("a.mkv")}});
    ToolOptions options = tgsyncOptions();
    options.withFaultShim = true;
    options.environment = {QStringLiteral("TGSHIFT_SHIM_THREAD_NO_MEMORY=1")};
    const ToolRun run = folder.sync(QStringLiteral("a.mkv"), options);
    EXPECT_EQ(run.standardError, outOfMemoryReading("a.mkv"));
    folder.expectNothingWritten(run);
}

// With no thread to be had, the film is read on one and gives the same
// result, to the byte.
TEST(FilmFaults, NoThreadReadsOnOne)
{
    const QString why = whyNoUnprivilegedRun();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const FilmFolder folder({{"a.mkv", QStringLiteral("a.mkv")}});
    ToolOptions options = tgsyncOptions();
    options.asUnprivilegedUser = true;
    const ToolRun usual = folder.sync(QStringLiteral("a.mkv"), options);
    ASSERT_EQ(usual.status, 0) << usual.standardError.constData();
    const QByteArray output = folder.output();
    folder.removeOutput();
    options.processLimit = 1; // the tool itself: no thread more
#if defined(TGSHIFT_SANITIZED)
    // The leak check at exit stops the process from a thread of its own,
    // which cannot be had here.
    const char *asan = std::getenv("ASAN_OPTIONS");
    options.environment.append(QStringLiteral("ASAN_OPTIONS=") + QString::fromLocal8Bit(asan ? asan : "")
                               + QStringLiteral(":detect_leaks=0"));
#endif
    const ToolRun run = folder.sync(QStringLiteral("a.mkv"), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, usual.standardError);
    EXPECT_EQ(run.standardOutput, usual.standardOutput);
    EXPECT_TRUE(folder.output() == output);
}

// A decoder that asks for its frames to be taken before it takes a packet
// (EAGAIN) is given the packet again after: the same result, to the byte.
TEST(FilmFaults, DecoderThatWantsDrainingLosesNoPacket)
{
    const FilmFolder folder({{"a.mkv", QStringLiteral("a.mkv")}});
    const ToolRun usual = folder.sync(QStringLiteral("a.mkv"));
    ASSERT_EQ(usual.status, 0) << usual.standardError.constData();
    const QByteArray output = folder.output();
    folder.removeOutput();
    ToolOptions options = tgsyncOptions();
    options.withFaultShim = true;
    options.environment = {QStringLiteral("TGSHIFT_SHIM_SEND_AGAIN_EVERY=3")};
    const ToolRun run = folder.sync(QStringLiteral("a.mkv"), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, usual.standardError);
    EXPECT_EQ(run.standardOutput, usual.standardOutput);
    EXPECT_TRUE(folder.output() == output);
}

// Under every limit of the address space from the least the tool starts
// with up to one it succeeds with, the run succeeds or stops with one line:
// no thread to be had, memory gone on either thread.
TEST(FilmFaults, MemoryLimitGivesOneLineNeverAnAbort)
{
#ifdef TGSHIFT_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    const FilmFolder folder({{"a.mkv", QStringLiteral("a.mkv")}});
    const ToolRun usual = folder.sync(QStringLiteral("a.mkv"));
    ASSERT_EQ(usual.status, 0) << usual.standardError.constData();
    folder.removeOutput();
    const auto runWith = [&](long long limit, const QStringList &arguments) {
        ToolOptions options = tgsyncOptions();
        options.addressSpaceLimitBytes = limit;
        return runTool(arguments, folder.path(), options);
    };
    // The least limit the tool starts under, to within a step...
    constexpr long long kStep = 1 << 20;
    long long low = 16 * kStep, high = 4096 * kStep;
    while (high - low > kStep) {
        const long long middle = (low + high) / 2;
        (runWith(middle, {QStringLiteral("--version")}).status == 0 ? high : low) = middle;
    }
    // ...and from there up, until a run succeeds: the film reader and its
    // libraries are loaded on the way, and every limit gives one line.
    const QByteArray film = "a.mkv";
    const QByteArray retime = "Not enough memory to retime 'in.srt'\n";
    const QByteArray sync = "Not enough memory to sync 'in.srt' to 'a.mkv'\n";
    int filmLines = 0;
    for (long long limit = high;; limit += 2 * kStep) {
        SCOPED_TRACE(limit);
        ASSERT_LT(limit, high + 256 * kStep) << "no run succeeded";
        const ToolRun run = runWith(limit, {QStringLiteral("--reference"), QStringLiteral("a.mkv"),
                                            QStringLiteral("--input"), QStringLiteral("in.srt")});
        if (run.status == 0) {
            EXPECT_EQ(run.standardError, usual.standardError);
            break;
        }
        folder.expectNothingWritten(run);
        if (run.standardError == outOfMemoryReading(film)) {
            ++filmLines;
            continue;
        }
        // Memory gone while the input was read, before the film, or after
        // the film was read, the sync's while the cues are aligned: what
        // came before is the usual run's.
        const bool syncing = run.standardError.endsWith(sync);
        ASSERT_TRUE(syncing || run.standardError.endsWith(retime)) << run.standardError.constData();
        const QByteArray before = run.standardError.chopped((syncing ? sync : retime).size());
        const bool aligning = before.contains("\nCues: ") && !before.contains("\nMatch: ");
        EXPECT_TRUE(usual.standardError.startsWith(before)
                    && (syncing ? before.contains("\nSpeech: ")
                                : !aligning && (before.contains("\nCues: ") || !before.contains("Reference: "))))
                << run.standardError.constData();
    }
    EXPECT_GT(filmLines, 0);
}

// FFmpeg's own log never reaches the terminal, even quietened (it showed
// a probe's doubts, an estimated duration, junk skipped, its advice on
// options); of a failure, our one line says what matters: an MP4 without
// its index is cut short.
TEST(FilmLog, FfmpegSaysNothingOfItsOwn)
{
    FilmFolder folder({{"a.mp3", QStringLiteral("a.mp3")},
                       {"a.aac", QStringLiteral("a.aac")},
                       {"not-a-film.mkv", QStringLiteral("not-a-film.mkv")},
                       {"cut.ts", QStringLiteral("cut.ts")}});
    folder.addFilm(QStringLiteral("junk.mp3"), QByteArray(2000, 'x') + readFileBytes(film("a.mp3")));
    folder.addFilm(QStringLiteral("cut.mp4"), readFileBytes(film("a.mp4")).left(300000)); // its index is at its end
    const struct
    {
        const char *film;
        QByteArray line; // with -q; empty when the run succeeds, and only its match is told
    } cases[] = {
        {"a.mp3", ""},
        {"a.aac", ""},
        {"junk.mp3", ""},
        {"not-a-film.mkv", "Can't open 'not-a-film.mkv' as a film: Invalid data found when processing input\n"},
        {"cut.mp4", "Can't open 'cut.mp4' as a film: the file is cut short or damaged (its index, the MP4 moov atom, "
                    "is missing)\n"},
        {"cut.ts", "Can't decode the audio of 'cut.ts': the stream holds no audio\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.film);
        const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("--reference"), QLatin1StringView(c.film),
                                     QStringLiteral("--input"), QStringLiteral("in.srt")},
                                    folder.path(), tgsyncOptions());
        if (c.line.isEmpty()) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.standardError, QByteArray());
            folder.removeOutput();
        } else {
            EXPECT_EQ(run.standardError, c.line);
            folder.expectNothingWritten(run);
        }
    }
}

// What FFmpeg cannot allocate for a damaged film (an MP4 whose index
// claims 2^30 chunks, 8 GB of offsets) is the film's damage, however the
// stream is chosen, not memory running out.
TEST(FilmFaults, DamageThatAsksForMemoryIsDamage)
{
    QByteArray bytes = readFileBytes(film("a.mp4"));
    const qsizetype chunks = bytes.lastIndexOf("stco");
    ASSERT_GT(chunks, 0);
    bytes.replace(chunks + 8, 4, QByteArray("\x40\x00\x00\x00", 4)); // after its version and flags
    FilmFolder folder;
    folder.addFilm(QStringLiteral("damaged.mp4"), bytes);
    for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("--stream"), QStringLiteral("1")},
                                     QStringList{QStringLiteral("--audio-stream"), QStringLiteral("1")}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        const ToolRun run = runTool(QStringList{QStringLiteral("-q"), QStringLiteral("--reference"),
                                                QStringLiteral("damaged.mp4"), QStringLiteral("--input"),
                                                QStringLiteral("in.srt")}
                                            + extra,
                                    folder.path(), tgsyncOptions());
        EXPECT_EQ(run.standardError, "Can't open 'damaged.mp4' as a film: the file is damaged (it asks for more "
                                     "memory than a film needs)\n");
        folder.expectNothingWritten(run);
    }
}

// A film's name is a file's, whatever FFmpeg would take it for, relative
// or whole: the same result as from a.mkv, to the byte.
TEST(FilmNames, NamesLikeAddressesAreFiles)
{
    const QStringList names = {QStringLiteral("pipe:0.mkv"), QStringLiteral("crypto:x.mkv"),
                               QStringLiteral("file:y.mkv")};
    QList<std::pair<const char *, QString>> films = {{"a.mkv", QStringLiteral("a.mkv")}};
    for (const QString &name : names)
        films.append({"a.mkv", name});
    const FilmFolder folder(films);
    const ToolRun usual = folder.sync(QStringLiteral("a.mkv"));
    ASSERT_EQ(usual.status, 0) << usual.standardError.constData();
    const QByteArray output = folder.output();
    QStringList given = names;
    given.append(folder.path() + QStringLiteral("/pipe:0.mkv"));
    for (const QString &name : given) {
        SCOPED_TRACE(name.toStdString());
        folder.removeOutput();
        const ToolRun run = folder.sync(name);
        EXPECT_EQ(run.status, 0);
        QByteArray expected = usual.standardError;
        expected.replace("Reference: a.mkv\n", "Reference: " + name.toLocal8Bit() + "\n");
        EXPECT_EQ(run.standardError, expected);
        EXPECT_EQ(run.standardOutput, usual.standardOutput);
        EXPECT_TRUE(folder.output() == output);
    }
}

// A fifo or a device is refused at once, as tgshift refuses them as input;
// a folder is not a film either.
TEST(FilmNames, FifosAndDevicesAreRefused)
{
    const FilmFolder folder;
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.path() + QStringLiteral("/fifo.mkv")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("fifo.mkv"), folder.path() + QStringLiteral("/link.mkv")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.mkv")));
    const QStringList files = filesBelow(folder.path());
    const struct
    {
        const char *reference;
        const char *reason;
    } cases[] = {
        {"fifo.mkv", "Not a regular file"},
        {"link.mkv", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {"folder.mkv", "Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        ToolOptions options = tgsyncOptions();
        options.timeLimitMs = 10000; // a run left hanging
        const ToolRun run = folder.sync(QLatin1StringView(c.reference), options);
        EXPECT_EQ(run.standardError, kInputLoaded + "Reference: " + c.reference + "\nCan't open '" + c.reference
                                             + "' as a film: " + c.reason + "\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_EQ(filesBelow(folder.path()), files);
    }
}

} // namespace
