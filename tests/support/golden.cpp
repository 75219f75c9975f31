/*
 * Runs the golden end-to-end cases that golden.h describes. goldenCases turns each folder holding
 * args into one case, into one case per subfolder of rows/, or, when args hold @ROW@, into one
 * case per format extension. checkGoldenCase copies the case's given files into a temporary
 * folder, runs the tool with the case's args, env, tool and stdin, then checks the exit and
 * streams (checkRunResult) and the folder (checkFolder). A row's file overrides the case's file of
 * the same name, and @ROW@ becomes the row's name both inside files read through caseBytes and in
 * file names through caseFiles.
 */
#include "support/golden.h"

#include "formats/formats.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

namespace {

// The match is plain text, so these five characters are replaced wherever they appear in a row's
// file, whatever surrounds them.
constexpr QLatin1StringView kRowMark("@ROW@");

QString rowFolder(const GoldenCase &goldenCase)
{
    return goldenCase.folder + QStringLiteral("/rows/") + goldenCase.row;
}

// A file of the case as the row has it: the row's own, else the case's,
// with @ROW@ standing for the row's name.
QByteArray caseBytes(const GoldenCase &goldenCase, const QString &name)
{
    QString path = rowFolder(goldenCase) + u'/' + name;
    // A single case reads only its own file. A row falls back to the case's file when it has none
    // of that name.
    if (goldenCase.row.isEmpty() || !QFileInfo::exists(path))
        path = goldenCase.folder + u'/' + name;
    // A missing file reads as empty bytes. So an absent stdout expects no output, and an absent
    // env gives no extra entries.
    QByteArray bytes = readFileBytes(path);
    if (!goldenCase.row.isEmpty())
        bytes.replace(QByteArray(kRowMark.data(), kRowMark.size()), goldenCase.row.toUtf8());
    return bytes;
}

QStringList caseLines(const GoldenCase &goldenCase, const QString &name)
{
    QString text = QString::fromUtf8(caseBytes(goldenCase, name));
    // Only one trailing newline is dropped, so "a\nb\n" gives two lines, not a third empty one. An
    // empty file gives no lines rather than one empty string.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The files below the case's folder "files" or "expected" and the row's,
// by their names in the run's folder, with the path each is read from.
QMap<QString, QString> caseFiles(const GoldenCase &goldenCase, const QString &folder)
{
    QMap<QString, QString> files;
    // The row's root comes after the case's, so a row file with the same name replaces the case's
    // entry in the map. For row "srt", "x_@ROW@.srt" is named "x_srt.srt".
    QStringList roots{goldenCase.folder + u'/' + folder};
    if (!goldenCase.row.isEmpty())
        roots.append(rowFolder(goldenCase) + u'/' + folder);
    for (const QString &root : roots) {
        for (const QString &file : filesBelow(root)) {
            QString name = file;
            files.insert(name.replace(kRowMark, goldenCase.row), root + u'/' + file);
        }
    }
    return files;
}

} // namespace

void PrintTo(const GoldenCase &goldenCase, std::ostream *out)
{
    *out << goldenCase.folder.toStdString();
    if (!goldenCase.row.isEmpty())
        *out << " row " << goldenCase.row.toStdString();
}

QList<GoldenCase> goldenCases(const QString &root)
{
    QList<GoldenCase> cases;
    // Only subfolders holding an args file are cases. Others are skipped, and the entries come in
    // name order.
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString folder = root + u'/' + name;
        if (!QFileInfo::exists(folder + QStringLiteral("/args")))
            continue;
        const QDir rows(folder + QStringLiteral("/rows"));
        // A rows/ folder takes precedence: its rows are used even when args also hold @ROW@.
        if (rows.exists()) {
            for (const QString &row : rows.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                cases.append({folder, row});
        } else if (readFileBytes(folder + QStringLiteral("/args")).contains(kRowMark.data())) {
            // Each extension once; one whose files are told by their text
            // (.sub, .txt, an .xml that is TTML) takes no text of every format,
            // and has cases of its own.
            QStringList extensions;
            // An extension shared by several formats gives one row. Formats whose holds is set and
            // extensions that isToldByText accepts give none.
            for (const SubtitleFormat &format : subtitleFormats()) {
                if (!format.holds && !isToldByText(QString(format.extension)) && !extensions.contains(format.extension))
                    extensions.append(format.extension);
            }
            for (const QString &extension : extensions)
                cases.append({folder, extension});
        } else {
            // An empty row makes the case read only its own files and skip every @ROW@
            // replacement.
            cases.append({folder, QString()});
        }
    }
    return cases;
}

std::string caseTestName(const GoldenCase &goldenCase)
{
    // Folder "shift-basic" with row "srt" becomes "shift_basic_srt", because every
    // non-alphanumeric character becomes an underscore, as GoogleTest parameter names require.
    std::string name = QFileInfo(goldenCase.folder).fileName().toStdString();
    if (!goldenCase.row.isEmpty())
        name += '_' + goldenCase.row.toStdString();
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

namespace {

// The run's exit and its two streams, as the case has them.
void checkRunResult(const GoldenCase &goldenCase, const ToolRun &run)
{
    EXPECT_EQ(run.signal, 0);
    // A case with no status file expects 0, since an empty line list gives an empty string whose
    // toInt() is 0.
    EXPECT_EQ(run.status, caseLines(goldenCase, QStringLiteral("status")).value(0).toInt());
    const QByteArray expectedOut = caseBytes(goldenCase, QStringLiteral("stdout"));
    // EXPECT_TRUE is used so that a failure prints describeDifference's few lines rather than both
    // byte arrays whole.
    EXPECT_TRUE(expectedOut == run.standardOutput)
            << "standard output: " << describeDifference(expectedOut, run.standardOutput);
    const QByteArray expectedErr = caseBytes(goldenCase, QStringLiteral("stderr"));
    EXPECT_TRUE(expectedErr == run.standardError)
            << "standard error: " << describeDifference(expectedErr, run.standardError);
}

// The run's folder: every given file as it was but those expected (an
// earlier output the run replaces), every expected file as expected, and
// nothing else.
void checkFolder(const QMap<QString, QString> &given, const QMap<QString, QString> &outputs, const QDir &work)
{
    for (auto file = given.cbegin(); file != given.cend(); ++file) {
        // A given file that is also expected is an earlier output. It is checked against its
        // expected bytes in the next loop instead.
        if (outputs.contains(file.key()))
            continue;
        const QByteArray before = readFileBytes(file.value());
        const QByteArray after = readFileBytes(work.filePath(file.key()));
        EXPECT_TRUE(before == after) << "input " << file.key().toStdString()
                                     << " changed: " << describeDifference(before, after);
    }
    for (auto file = outputs.cbegin(); file != outputs.cend(); ++file) {
        const QByteArray want = readFileBytes(file.value());
        // A missing output, or a folder in its place, counts as a single failure and is not
        // compared as empty bytes.
        if (!QFileInfo(work.filePath(file.key())).isFile()) {
            ADD_FAILURE() << "no output " << file.key().toStdString();
            continue;
        }
        const QByteArray got = readFileBytes(work.filePath(file.key()));
        EXPECT_TRUE(want == got) << "output " << file.key().toStdString() << ": " << describeDifference(want, got);
    }
    // filesBelow is sorted too, so the joined strings match only when the folder holds exactly the
    // given and expected names, each once.
    QStringList all = given.keys() + outputs.keys();
    all.sort();
    all.removeDuplicates();
    EXPECT_EQ(filesBelow(work.path()).join(u' ').toStdString(), all.join(u' ').toStdString())
            << "the run left other files than the expected ones";
}

} // namespace

void checkGoldenCase(const GoldenCase &goldenCase)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QMap<QString, QString> given = caseFiles(goldenCase, QStringLiteral("files"));
    const QMap<QString, QString> outputs = caseFiles(goldenCase, QStringLiteral("expected"));
    // writeFileBytes creates any subfolders a name needs. The first file that cannot be written
    // stops the case before the tool runs.
    for (auto file = given.cbegin(); file != given.cend(); ++file)
        ASSERT_TRUE(writeFileBytes(work.filePath(file.key()), readFileBytes(file.value()))) << file.key().toStdString();

    ToolOptions options;
    options.environment = caseLines(goldenCase, QStringLiteral("env"));
    // Any tool line other than "tgsync" leaves the binary empty, which commandLine turns into
    // tgshift.
    if (caseLines(goldenCase, QStringLiteral("tool")).value(0) == u"tgsync")
        options.binary = QStringLiteral(TGSYNC_BINARY);
    if (QFileInfo::exists(goldenCase.folder + QStringLiteral("/stdin")))
        options.standardInputFile = QFileInfo(goldenCase.folder + QStringLiteral("/stdin")).absoluteFilePath();
    const ToolRun run = runTool(caseLines(goldenCase, QStringLiteral("args")), work.path(), options);
    checkRunResult(goldenCase, run);
    checkFolder(given, outputs, QDir(work.path()));
}
