// The documents' messages, checked against what the tools print: every
// message line the man pages and the README quote must be a line one of the
// tools prints (in a run made here, or in a golden case, whose bytes its
// suite compares), and the man pages' synopses are the usage the option
// tables make.
#include "cli/option_tables.h"
#include "support/tool_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString sourceFile(const QString &name)
{
    return QStringLiteral(TGSHIFT_TESTS_DIR "/../") + name;
}

QString readText(const QString &name)
{
    return QString::fromUtf8(readFileBytes(sourceFile(name)));
}

// The text of a roff line as the page shows it: the font requests' words
// (joined by blanks, or run together for the alternating ones such as
// .BR), the escapes of dashes and quotes, the font changes taken away.
QString renderedRoff(const QString &line)
{
    QString text = line;
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"))
            .replace(QStringLiteral("\\(aq"), QStringLiteral("'"))
            .replace(QStringLiteral("\\(dq"), QStringLiteral("\""))
            .remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    const QRegularExpressionMatch request = QRegularExpression(QStringLiteral("^\\.([BIR]{1,2}) (.*)$")).match(text);
    if (!request.hasMatch())
        return text;
    // The words, a quoted one holding its blanks.
    QStringList words;
    QRegularExpressionMatchIterator it
            = QRegularExpression(QStringLiteral("\"([^\"]*)\"|(\\S+)")).globalMatch(request.captured(2));
    while (it.hasNext()) {
        const QRegularExpressionMatch word = it.next();
        words.append(word.hasCaptured(1) && word.capturedStart(1) >= 0 ? word.captured(1) : word.captured(2));
    }
    return words.join(request.captured(1).size() == 1 ? QStringLiteral(" ") : QString());
}

// The message lines a man page quotes: those its DIAGNOSTICS section names
// (a .B line after .TP or .TQ), and every line shown as it is printed (the
// plain lines of an indented block).
QStringList manPageMessages(const QString &page)
{
    const QStringList lines = readText(page).split(u'\n');
    QStringList found;
    QString section;
    bool inBlock = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QStringLiteral(".SH ")))
            section = line.mid(4);
        else if (line == u".RS")
            inBlock = true;
        else if (line == u".RE")
            inBlock = false;
        else if (inBlock && !line.startsWith(u'.'))
            found.append(renderedRoff(line));
        else if (section == u"DIAGNOSTICS" && (line == u".TP" || line == u".TQ") && i + 1 < lines.size()
                 && lines[i + 1].startsWith(QStringLiteral(".B ")))
            found.append(renderedRoff(lines[i + 1]));
    }
    return found;
}

// The message lines the README quotes in its section on messages: the
// lines of its indented blocks (not the commands typed) and the messages
// of its tables' last column.
QStringList readmeMessages()
{
    const QString readme = readText(QStringLiteral("README.md"));
    const qsizetype start = readme.indexOf(QStringLiteral("## Messages and exit status"));
    const QString section = readme.mid(start, readme.indexOf(QStringLiteral("\n## "), start + 1) - start);
    QStringList found;
    QString before;
    for (const QString &line : section.split(u'\n')) {
        // A command typed, what it stands for, and the exit status it echoes are no messages.
        const bool typed = line.startsWith(QStringLiteral("    $")) || line.trimmed() == u"…"
                || before.startsWith(QStringLiteral("    $ echo"));
        before = line;
        if (line.startsWith(QStringLiteral("    ")) && !typed)
            found.append(line.mid(4));
        if (!line.startsWith(QStringLiteral("| ")) || line.startsWith(QStringLiteral("| Problem")))
            continue;
        const QString cell = line.section(u'|', -2, -2);
        QRegularExpressionMatchIterator quoted = QRegularExpression(QStringLiteral("`([^`]+)`")).globalMatch(cell);
        while (quoted.hasNext())
            found.append(quoted.next().captured(1));
    }
    return found;
}

// Every line of the golden cases' standard error and output.
QSet<QString> goldenLines()
{
    QSet<QString> lines;
    QDirIterator it(QStringLiteral(TGSHIFT_TESTS_DIR), {QStringLiteral("stderr"), QStringLiteral("stdout")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/cases/"))) {
            for (const QString &line : QString::fromUtf8(readFileBytes(path)).split(u'\n'))
                lines.insert(line);
        }
    }
    return lines;
}

const QByteArray kCue = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";

// Cues at starts no film would have: a fixed generator's steps of 1 to 9 s.
QByteArray unrelatedCues()
{
    QByteArray text;
    unsigned state = 7;
    int startMs = 0;
    for (int i = 1; i <= 40; ++i) {
        state = state * 1103515245U + 12345U;
        startMs += 1000 + int((state >> 8) % 8000);
        const auto clock = [](int ms) {
            return QStringLiteral("%1:%2:%3,%4")
                    .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                    .toLatin1();
        };
        text += QByteArray::number(i) + "\r\n" + clock(startMs) + " --> " + clock(startMs + 1500) + "\r\nline\r\n\r\n";
    }
    return text;
}

bool makeSocket(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (fd < 0 || std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    close(fd);
    return bound;
}

// A file of a run's folder, as the system calls take it.
QByteArray nativePath(const QString &dir, const char *name)
{
    return (dir + u'/' + QLatin1StringView(name)).toLocal8Bit();
}

QByteArray example(const char *name)
{
    return readFileBytes(sourceFile(QStringLiteral("examples/") + QLatin1StringView(name)));
}

using SetUp = std::function<bool(const QString &dir, ToolOptions *options)>;

// A run that prints some of the documents' lines: its command line, the
// files of its folder, and what else it needs.
struct Scenario
{
    bool sync; // tgsync, else tgshift
    std::vector<const char *> arguments;
    std::vector<std::pair<const char *, QByteArray>> files;
    SetUp setUp;
};

std::vector<Scenario> scenarios()
{
    const QByteArray good = example("sample.srt");
    QByteArray utf32 = QByteArray::fromHex("fffe0000");
    for (int i = 0; i < 32; ++i)
        utf32 += QByteArray::fromHex("41000000");
    utf32 += QByteArray::fromHex("0000ff00"); // no character: above 10FFFF
    const QByteArray index = "timestamp: 00:00:01:000, filepos: 000000000\n";
    const QByteArray pictures = "pictures";
    return {
            // tgshift
            {false, {"-i", "a.srt", "--speed"}, {{"a.srt", kCue}}, nullptr},
            {false, {"-i", "x.srt", "--sped", "2"}, {{"x.srt", kCue}}, nullptr},
            {false, {"-i", "x.srt", "-s", "1,04"}, {{"x.srt", kCue}}, nullptr},
            {false, {"-i", "x.srt", "-d", "1.5sec"}, {{"x.srt", kCue}}, nullptr},
            {false, {"-i", "x.txt"}, {{"x.txt", kCue}}, nullptr},
            {false, {"-i", "x.srt", "--fps", "0"}, {{"x.srt", kCue}}, nullptr},
            {false, {"-i", "x.srt"}, {}, nullptr},
            {false, {"-i", "x.srt"}, {},
             [](const QString &dir, ToolOptions *) {
                 return symlink("y.srt", nativePath(dir, "x.srt").constData()) == 0
                         && symlink("x.srt", nativePath(dir, "y.srt").constData()) == 0;
             }},
            {false, {"-i", "x.srt"}, {},
             [](const QString &dir, ToolOptions *) { return QDir(dir).mkdir(QStringLiteral("x.srt")); }},
            {false, {"-i", "x.srt"}, {{"x.srt", utf32}}, nullptr},
            {false, {"-i", "x.srt"}, {{"x_adjusted.srt", kCue}},
             [](const QString &dir, ToolOptions *) {
                 return symlink("x_adjusted.srt", nativePath(dir, "x.srt").constData()) == 0;
             }},
            {false, {"-i", "a.srt", "-o", "x.srt"}, {{"a.srt", kCue}},
             [](const QString &dir, ToolOptions *) { return makeSocket(dir + QStringLiteral("/x.srt")); }},
            {false, {"-i", "a.srt", "-o", "x.srt"}, {{"a.srt", kCue}},
             [](const QString &dir, ToolOptions *) {
                 // Only root makes device nodes: elsewhere the line is not printed here.
                 return geteuid() != 0
                         || mknod(nativePath(dir, "x.srt").constData(), S_IFBLK | 0600, makedev(7, 0)) == 0;
             }},
            {false, {"-i", "m.idx", "-o", "m.sub"}, {{"m.idx", index}, {"m.sub", pictures}}, nullptr},
            // An output above the limit, the messages within it (they go to a file).
            {false, {"-i", "x.srt"}, {{"x.srt", kCue + QByteArray(2048, 'a') + "\r\n"}},
             [](const QString &, ToolOptions *options) {
                 options->fileSizeLimitBlocks = 1;
                 return true;
             }},
            {false, {"-i", "x.srt", "-o", "-"}, {{"x.srt", kCue}},
             [](const QString &, ToolOptions *options) {
                 options->standardOutputClosed = true;
                 return true;
             }},
            {false, {"-i", "x.srt"}, {{"x.srt", "no times\r\n"}}, nullptr},
            {false, {"-i", "x.srt"}, {{"x.srt", "no times\n"}}, nullptr},
            {false, {"-i", "x.idx"}, {{"x.idx", "delay: 00:00:01:000\n"}}, nullptr},
            {false, {"-i", "-", "-f", "srt"}, {{"in.srt", "no times\r\n"}},
             [](const QString &dir, ToolOptions *options) {
                 options->standardInputFile = dir + QStringLiteral("/in.srt");
                 return true;
             }},
            {false, {"-i", "movie.idx"}, {{"movie.idx", index}, {"movie.sub", pictures}}, nullptr},
            {false, {"-i", "movie.idx"}, {{"movie.idx", index}, {"movie.sub", pictures}},
             [](const QString &dir, ToolOptions *) {
                 return link(nativePath(dir, "movie.sub").constData(), nativePath(dir, "movie_adjusted.sub").constData())
                         == 0;
             }},
            {false, {"-i", "movie.idx"},
             {{"movie.idx", index}, {"movie.sub", pictures}, {"movie_adjusted.sub", "others"}}, nullptr},
            {false, {"--input", "movie.srt", "--delay", "1500"}, {{"movie.srt", kCue}}, nullptr},
            // tgsync
            {true, {"-r", "sample.srt", "-i", "sample-drift.vtt"},
             {{"sample.srt", good}, {"sample-drift.vtt", example("sample-drift.vtt")}}, nullptr},
            {true, {"-r", "good.srt", "-i", "wrong.srt"}, {{"good.srt", good}, {"wrong.srt", unrelatedCues()}}, nullptr},
            {true, {"-r", "film.mkv", "-i", "x.srt"}, {{"film.mkv", "not a film"}, {"x.srt", kCue}}, nullptr},
            {true, {"-r", "pipe.mkv", "-i", "x.srt"}, {{"x.srt", kCue}},
             [](const QString &dir, ToolOptions *) { return mkfifo(nativePath(dir, "pipe.mkv").constData(), 0600) == 0; }},
            {true, {"-r", "x.svg", "-i", "x.srt", "--plot", "x.svg"}, {{"x.svg", "<svg/>"}, {"x.srt", kCue}}, nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "--plot", "x_adjusted.srt"}, {{"good.srt", good}, {"x.srt", kCue}},
             nullptr},
            {true, {"-r", "good.srt", "-i", "a.srt", "-i", "b.srt", "--plot", "p.svg"}, {}, nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "--audio-stream", "1"}, {}, nullptr},
            {true, {"-r", "film.mkv", "-i", "x.srt", "--audio-stream", "x"}, {}, nullptr},
            {true, {"--reference", "x_adjusted.srt", "--input", "x.srt"}, {{"x_adjusted.srt", kCue}, {"x.srt", kCue}},
             nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "-i", "x_adjusted.srt"},
             {{"good.srt", good}, {"x.srt", kCue}, {"x_adjusted.srt", kCue}}, nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "-i", "./x.srt"}, {{"good.srt", good}, {"x.srt", kCue}}, nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "-o", "x.mkv"}, {{"good.srt", good}, {"x.srt", kCue}}, nullptr},
            {true, {"-r", "good.srt", "-i", "x.srt", "--plto", "x.svg"}, {}, nullptr},
            {true, {"-r", "good.srt", "-i", "-"}, {}, nullptr},
    };
}

// The lines that only a film, a fault or a limit of memory brings, left to
// the tests that make them: each line holds the text that test checks.
struct ShownElsewhere
{
    const char *fragment; // the message's own words, as the test file has them
    const char *testFile; // below tests/
};

const ShownElsewhere kShownElsewhere[] = {
        {"Couldn't read 'x.srt': Input/output error", "cli/cli_e2e_test.cpp"},
        {": Input/output error", "media/film_sync_e2e_test.cpp"},
        {"Not enough memory to retime '", "cli/cli_e2e_test.cpp"},
        {" (a symbolic link)", "output/output_e2e_test.cpp"},
        {"Couldn't link ", "output/output_e2e_test.cpp"},
        {"Reference: ", "media/film_sync_e2e_test.cpp"},
        {"Audio: stream ", "media/film_sync_e2e_test.cpp"},
        {"Speech: ", "media/film_sync_e2e_test.cpp"},
        {"Synced to audio ", "media/film_sync_e2e_test.cpp"},
        {"audio streams gives a clear match", "media/film_sync_e2e_test.cpp"},
        {"No audio stream", "media/film_sync_e2e_test.cpp"},
        {"No stream ", "media/film_sync_e2e_test.cpp"},
        {"the MP4 moov atom, ", "media/film_faults_e2e_test.cpp"},
        {"the file is damaged (it asks for more ", "media/film_faults_e2e_test.cpp"},
        {": the file is cut short", "media/film_faults_e2e_test.cpp"},
        {"packets do not decode", "media/film_sync_e2e_test.cpp"},
        {"the stream holds no audio", "media/film_faults_e2e_test.cpp"},
        {"Not enough memory to read the film '", "media/film_faults_e2e_test.cpp"},
        {"Not enough memory to sync '", "sync/sync_e2e_test.cpp"},
        {"tgsync's film reader did not load", "reference/film_module_loader_e2e_test.cpp"},
        {"are pictures, with no text to time", "media/film_sync_e2e_test.cpp"},
        {"it is no audio or text subtitle stream", "media/film_sync_e2e_test.cpp"},
        {"nor has the film a video stream", "media/film_sync_e2e_test.cpp"},
};

// Whether the line is one a test of its own checks, by the words of that
// test; false when none names it, or that test no longer has the words.
bool isShownElsewhere(const QString &line)
{
    return std::any_of(std::begin(kShownElsewhere), std::end(kShownElsewhere), [&](const ShownElsewhere &entry) {
        return line.contains(QLatin1StringView(entry.fragment))
                && readText(QStringLiteral("tests/") + QLatin1StringView(entry.testFile))
                           .contains(QLatin1StringView(entry.fragment));
    });
}

TEST(DocsMessages, EveryQuotedLineIsPrinted)
{
    QSet<QString> printed = goldenLines();
    for (const Scenario &scenario : scenarios()) {
        QTemporaryDir dir;
        ToolOptions options = scenario.sync ? tgsyncOptions() : ToolOptions{};
        QStringList arguments;
        for (const char *argument : scenario.arguments)
            arguments.append(QString::fromUtf8(argument));
        for (const auto &[name, bytes] : scenario.files)
            ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), bytes));
        ASSERT_TRUE(!scenario.setUp || scenario.setUp(dir.path(), &options)) << arguments.join(u' ').toStdString();
        const ToolRun run = runTool(arguments, dir.path(), options);
        for (const QString &line : QString::fromUtf8(run.standardError + run.standardOutput).split(u'\n'))
            printed.insert(line);
    }
    // A device node is made by root alone.
    const QString blockDevice = QStringLiteral("Won't write 'x.srt': it is a block device");
    const bool noDevice = geteuid() != 0;
    for (const QString &source : {QStringLiteral("doc/tgshift.1"), QStringLiteral("doc/tgsync.1"), QStringLiteral("README.md")}) {
        const QStringList quoted = source.endsWith(QStringLiteral(".md")) ? readmeMessages() : manPageMessages(source);
        EXPECT_GT(quoted.size(), 5) << source.toStdString();
        for (const QString &line : quoted) {
            if (printed.contains(line) || isShownElsewhere(line) || (noDevice && line == blockDevice))
                continue;
            ADD_FAILURE() << source.toStdString() << " quotes a line no tool prints: " << line.toStdString();
        }
    }
}

// The man page's synopsis, as the page shows it: its lines up to the first
// .br, as words.
QString manPageSynopsis(const QString &page)
{
    const QString text = readText(page);
    const qsizetype start = text.indexOf(QStringLiteral(".SH SYNOPSIS\n")) + 13;
    QStringList shown;
    for (const QString &line : text.mid(start, text.indexOf(QStringLiteral("\n.br"), start) - start).split(u'\n'))
        shown.append(renderedRoff(line));
    return shown.join(u' ').simplified();
}

// The synopses are the usage the tables make, which --help prints first.
TEST(DocsMessages, SynopsesAreTheUsage)
{
    const struct
    {
        const char *page;
        const CommandLineRules &rules;
        bool sync;
    } commands[] = {{"doc/tgshift.1", tgshiftRules(), false}, {"doc/tgsync.1", tgsyncRules(), true}};
    for (const auto &command : commands) {
        const QString usage = usageText(command.rules);
        EXPECT_EQ(manPageSynopsis(QLatin1StringView(command.page)).toStdString(), usage.simplified().toStdString());
        QTemporaryDir dir;
        const ToolRun help = runTool({QStringLiteral("--help")}, dir.path(), command.sync ? tgsyncOptions() : ToolOptions{});
        EXPECT_TRUE(QString::fromUtf8(help.standardOutput).startsWith(usage + u'\n')) << command.page;
    }
}

} // namespace
