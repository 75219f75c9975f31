// Names kept as bytes, end to end: under any locale a name that is not UTF-8
// names its own file, the output's name keeps its bytes, and the messages
// show them, one message a line.
#include "support/tool_run.h"

#include "helpers/file_name.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kSubRip = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
// kSubRip after --delay 1500: the cue at 1 s to 2 s moves to 2.5 s to 3.5 s.
const QByteArray kMoved = "1\r\n00:00:02,500 --> 00:00:03,500\r\nHi\r\n";
// Runs go under the plain C locale and a UTF-8 one, and the expected bytes are the same for both.
const char *const kLocales[] = {"LC_ALL=C", "LC_ALL=C.UTF-8"};

// The names in a folder as the system gives them, sorted.
std::vector<QByteArray> namesIn(const QString &folder)
{
    std::vector<QByteArray> names;
    // encodedName turns the QString path back into the bytes the system uses. When the folder
    // cannot be opened the list is empty, and the comparisons then fail.
    DIR *const dir = opendir(encodedName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // The . and .. entries are left out, so an empty folder gives an empty list.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    // Sorting makes the comparisons independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// Removes everything below the folder by the names' own bytes (which
// QTemporaryDir, decoding them, cannot find).
void removeBelow(const QByteArray &folder)
{
    DIR *const dir = opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // The path is built from raw bytes, so an entry whose name is not valid text in the locale
        // is still reached.
        const QByteArray path = folder + '/' + name;
        // For a file, opendir fails and the recursion returns at once; a folder is emptied first.
        // rmdir then removes the emptied folder, and when rmdir fails the entry is unlinked as a
        // file.
        removeBelow(path);
        if (::rmdir(path.constData()) != 0)
            ::unlink(path.constData());
    }
    closedir(dir);
}

// A temporary folder whose files may have any names.
class Folder : public QTemporaryDir
{
public:
    Folder() = default;
    // The derived destructor runs before QTemporaryDir's, so everything inside is removed by its
    // bytes first and the base is left only the folder itself.
    Q_DISABLE_COPY_MOVE(Folder)
    ~Folder() { removeBelow(encodedName(path())); }
};

QString inFolder(const QTemporaryDir &dir, const QByteArray &name)
{
    // The name is turned into a QString by decodedName. namesIn's byte listings are what check
    // that the file calls map it back to the same bytes.
    return dir.path() + QLatin1Char('/') + decodedName(name);
}

// tgshift's lines for a run with --delay 1500.
QByteArray retimeLines(const QByteArray &input, const QByteArray &output)
{
    // Every message of a successful retime at speed 1 with delay 1500. The input and output names
    // are given as the messages show them, which can differ from their bytes.
    return "Checking input,..\nInput: " + input + "\nloading " + input + " into memory,..\n-> finished loading "
            + input + " into memory,..\nSpeed: 1\nDelay: 1500\nwriting file to " + output + "\nfinished!\n";
}

TEST(Names, KeptAsBytesFromTheCommandLineToTheFile)
{
    const struct
    {
        const char *what;
        QByteArray input;
        QByteArray output; // given with -o; empty for the default name
        QByteArray written;
        QByteArray shownInput; // as the messages show the names
        QByteArray shownOutput;
    } cases[] = {
        {"an input with bytes FF and E9", "\xff\xe9.srt", {}, "\xff\xe9_adjusted.srt", "\xff\xe9.srt",
         "\xff\xe9_adjusted.srt"},
        {"a Latin-1 input", "caf\xe9.srt", {}, "caf\xe9_adjusted.srt", "caf\xe9.srt", "caf\xe9_adjusted.srt"},
        {"an output with byte FF", "in.srt", "o\xff.srt", "o\xff.srt", "in.srt", "o\xff.srt"},
        {"a surrogate in UTF-8 and an overlong slash", "\xed\xa0\x80\xc0\xaf.srt", {}, "\xed\xa0\x80\xc0\xaf_adjusted.srt",
         "\xed\xa0\x80\xc0\xaf.srt", "\xed\xa0\x80\xc0\xaf_adjusted.srt"},
        {"a folder not in UTF-8", "\xe9/a.srt", "\xe9/o.srt", "\xe9/o.srt", "\xe9/a.srt", "\xe9/o.srt"},
        {"valid UTF-8", "\xc3\xa9\xf0\x9f\x8e\xac.srt", {}, "\xc3\xa9\xf0\x9f\x8e\xac_adjusted.srt",
         "\xc3\xa9\xf0\x9f\x8e\xac.srt", "\xc3\xa9\xf0\x9f\x8e\xac_adjusted.srt"},
        {"a line break in the name", "a\nb.srt", {}, "a\nb_adjusted.srt", "a\\nb.srt", "a\\nb_adjusted.srt"},
    };
    // Each case runs under each locale, in a fresh Folder.
    for (const char *locale : kLocales) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + locale);
            Folder dir;
            ASSERT_TRUE(writeFileBytes(inFolder(dir, c.input), kSubRip));
            QStringList arguments{QStringLiteral("--input"), decodedName(c.input), QStringLiteral("--delay"),
                                  QStringLiteral("1500")};
            if (!c.output.isEmpty())
                arguments << QStringLiteral("-o") << decodedName(c.output);
            ToolOptions options;
            options.environment = {QLatin1StringView(locale)};
            const ToolRun run = runTool(arguments, dir.path(), options);
            EXPECT_EQ(run.status, 0);
            // In the line-break case the messages show a backslash and n instead of the newline,
            // so each message stays on one line while the file's name keeps its real newline.
            EXPECT_EQ(run.standardError, retimeLines(c.shownInput, c.shownOutput));
            EXPECT_EQ(readFileBytes(inFolder(dir, c.written)), kMoved);
            EXPECT_EQ(readFileBytes(inFolder(dir, c.input)), kSubRip);
            // The names expected at the top of the folder: the input's first path component, which
            // is the folder itself in the folder case, plus the written file only when it is at
            // the top too.
            const QByteArray top = c.input.first(c.input.contains('/') ? c.input.indexOf('/') : c.input.size());
            std::vector<QByteArray> expected{top};
            if (!c.written.contains('/'))
                expected.push_back(c.written);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(namesIn(dir.path()), expected);
        }
    }
}

// Two names that differ only in bytes that are not UTF-8 are two files.
TEST(Names, TwoNamesNotInUtf8AreTwoFiles)
{
    for (const char *locale : kLocales) {
        SCOPED_TRACE(locale);
        Folder dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), kSubRip));
        ToolOptions options;
        options.environment = {QLatin1StringView(locale)};
        // The two outputs differ only in their last byte. With -q nothing is printed, and the
        // listing below must show both files.
        for (const char *output : {"o\xff.srt", "o\xfe.srt"}) {
            const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("in.srt"),
                                         QStringLiteral("-d"), QStringLiteral("1500"), QStringLiteral("-o"),
                                         decodedName(output)},
                                        dir.path(), options);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.standardError, QByteArray());
        }
        EXPECT_EQ(namesIn(dir.path()), (std::vector<QByteArray>{"in.srt", "o\xfe.srt", "o\xff.srt"}));
        EXPECT_EQ(readFileBytes(inFolder(dir, "o\xfe.srt")), kMoved);
        EXPECT_EQ(readFileBytes(inFolder(dir, "o\xff.srt")), kMoved);
    }
}

// A refusal names the file as it was given, as its bytes.
TEST(Names, RefusalsShowTheBytes)
{
    Folder dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), kSubRip));
    const struct
    {
        QStringList arguments;
        QByteArray standardError;
    } cases[] = {
        {{QStringLiteral("-i"), decodedName("gone\xff.srt")}, "Checking input,..\nThere's no file named 'gone\xff.srt' !\n"},
        {{QStringLiteral("-i"), decodedName("in.\xe9")}, "Checking input,..\nUnknown/Unsupported extension .\xe9 for 'in.\xe9' !\n"},
        {{QStringLiteral("-i"), decodedName("x\r\n.srt")}, "Checking input,..\nThere's no file named 'x\\r\\n.srt' !\n"},
    };
    // Each refusal exits with 255 under both locales. The carriage return and line feed in the
    // third name are shown as backslash escapes, while the other bytes appear as they are.
    for (const auto &c : cases) {
        for (const char *locale : kLocales) {
            ToolOptions options;
            options.environment = {QLatin1StringView(locale)};
            const ToolRun run = runTool(c.arguments, dir.path(), options);
            EXPECT_EQ(run.status, 255) << locale;
            EXPECT_EQ(run.standardError, c.standardError) << locale;
        }
    }
    // No refusal writes any file.
    EXPECT_EQ(namesIn(dir.path()), std::vector<QByteArray>{"in.srt"});
}

// The VobSub picture file beside an index, and a film as the reference, are
// found by the bytes of their names too.
TEST(Names, CompanionAndFilmKeepTheirBytes)
{
    Folder dir;
    // An index with one timestamp, and beside it a .sub file of the same base name holding a few
    // bytes that are never decoded.
    const QByteArray index = "# VobSub index file, v7\r\ntimestamp: 00:00:01:000, filepos: 000000000\r\n";
    ASSERT_TRUE(writeFileBytes(inFolder(dir, "m\xe9.idx"), index));
    ASSERT_TRUE(writeFileBytes(inFolder(dir, "m\xe9.sub"), "pictures"));
    // A file with a film's extension but no film in it, so opening it as the reference fails.
    ASSERT_TRUE(writeFileBytes(inFolder(dir, "f\xe9.mkv"), "no film"));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), kSubRip));
    const ToolRun retimed = runTool({QStringLiteral("-i"), decodedName("m\xe9.idx"), QStringLiteral("-d"),
                                     QStringLiteral("1000")},
                                    dir.path());
    EXPECT_EQ(retimed.status, 0);
    // Retiming the index writes an adjusted index and a hard link, named after it, to the picture
    // file. The picture bytes are then read back through the link's name.
    EXPECT_TRUE(retimed.standardError.contains("\nLinked m\xe9_adjusted.sub to m\xe9.sub (a hard link)\n"))
            << retimed.standardError.constData();
    EXPECT_EQ(readFileBytes(inFolder(dir, "m\xe9_adjusted.sub")), QByteArray("pictures"));
    // tgsyncOptions runs the syncing tool, and -r names the reference. The failure quotes the
    // reference's name as its own bytes.
    const ToolRun synced = runTool({QStringLiteral("-q"), QStringLiteral("-r"), decodedName("f\xe9.mkv"),
                                    QStringLiteral("-i"), QStringLiteral("in.srt")},
                                   dir.path(), tgsyncOptions());
    EXPECT_EQ(synced.status, 255);
    EXPECT_EQ(synced.standardError, QByteArray("Can't open 'f\xe9.mkv' as a film: Invalid data found when "
                                               "processing input\n"));
    // The two runs leave the four files made here plus the adjusted index and the linked picture
    // file; the failed sync writes nothing.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<QByteArray>{"f\xe9.mkv", "in.srt", "m\xe9.idx", "m\xe9.sub",
                                                             "m\xe9_adjusted.idx", "m\xe9_adjusted.sub"}));
}

// tgsync's several inputs: each line begins with the input's own bytes, on
// standard error and in the options on standard output.
TEST(Names, TgsyncInputsNotInUtf8)
{
    // Input, reference and expected output come from a stored sync case, so the match figures
    // below are those of that input against sample.srt.
    const QString files = QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/several-inputs-one-refused/");
    const QByteArray input = readFileBytes(files + QStringLiteral("files/fr.srt"));
    const QByteArray adjusted = readFileBytes(files + QStringLiteral("expected/fr_adjusted.srt"));
    // Stops the test when the case file could not be read.
    ASSERT_FALSE(input.isEmpty());
    for (const char *locale : kLocales) {
        SCOPED_TRACE(locale);
        Folder dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("sample.srt")),
                                   readFileBytes(files + QStringLiteral("files/sample.srt"))));
        // Two inputs with the same content, under one-byte names that differ and are not valid
        // UTF-8, are synced in one run.
        ASSERT_TRUE(writeFileBytes(inFolder(dir, "\xe9.srt"), input));
        ASSERT_TRUE(writeFileBytes(inFolder(dir, "\xe8.srt"), input));
        ToolOptions options = tgsyncOptions();
        options.environment = {QLatin1StringView(locale)};
        const ToolRun run = runTool({QStringLiteral("-r"), QStringLiteral("sample.srt"), QStringLiteral("-i"),
                                     decodedName("\xe9.srt"), QStringLiteral("-i"), decodedName("\xe8.srt")},
                                    dir.path(), options);
        EXPECT_EQ(run.status, 0);
        const QByteArray match = ".srt: Match: 41 of 42 cues start within 0.3 s of a reference cue (97.6%; chance: "
                                 "13.4%); 100.0% of their time overlaps the reference\n";
        // Each input's match line starts right after a newline with that input's own byte.
        EXPECT_TRUE(run.standardError.contains("\n\xe9" + match)) << run.standardError.constData();
        EXPECT_TRUE(run.standardError.contains("\n\xe8" + match)) << run.standardError.constData();
        // Standard output gives one options line per input, in the order given, each starting with
        // the name's bytes.
        EXPECT_EQ(run.standardOutput, QByteArray("\xe9.srt: --speed 1.0000000000 --delay 1500.000\n"
                                                 "\xe8.srt: --speed 1.0000000000 --delay 1500.000\n"));
        EXPECT_EQ(readFileBytes(inFolder(dir, "\xe9_adjusted.srt")), adjusted);
        EXPECT_EQ(readFileBytes(inFolder(dir, "\xe8_adjusted.srt")), adjusted);
        // Five entries: sample.srt, the two inputs and their two adjusted files.
        EXPECT_EQ(namesIn(dir.path()).size(), 5U);
    }
}

} // namespace
