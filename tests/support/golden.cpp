#include "support/golden.h"

#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList readLines(const QString &path)
{
    QString text = QString::fromUtf8(readFileBytes(path));
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

} // namespace

QStringList goldenCases(const QString &root)
{
    QStringList cases;
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (QFileInfo::exists(root + u'/' + name + QStringLiteral("/args")))
            cases.append(root + u'/' + name);
    }
    return cases;
}

std::string caseTestName(const QString &caseDir)
{
    std::string name = QFileInfo(caseDir).fileName().toStdString();
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

void checkGoldenCase(const QString &caseDir)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString filesDir = caseDir + QStringLiteral("/files");
    const QString expectedDir = caseDir + QStringLiteral("/expected");
    const QStringList outputs = filesBelow(expectedDir);
    const QStringList given = filesBelow(filesDir);
    for (const QString &file : given) {
        ASSERT_TRUE(writeFileBytes(work.filePath(file), readFileBytes(filesDir + u'/' + file)))
                << file.toStdString();
    }
    // A given file that is also expected is an earlier output the run replaces.
    QStringList inputs = given;
    inputs.removeIf([&](const QString &file) { return outputs.contains(file); });

    ToolOptions options;
    options.environment = readLines(caseDir + QStringLiteral("/env"));
    if (readLines(caseDir + QStringLiteral("/tool")).value(0) == u"tgsync")
        options.binary = QStringLiteral(TGSYNC_BINARY);
    const ToolRun run = runTool(readLines(caseDir + QStringLiteral("/args")), work.path(), options);

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, readLines(caseDir + QStringLiteral("/status")).value(0).toInt());
    const QByteArray expectedOut = readFileBytes(caseDir + QStringLiteral("/stdout"));
    EXPECT_TRUE(expectedOut == run.standardOutput)
            << "standard output: " << describeDifference(expectedOut, run.standardOutput);
    const QByteArray expectedErr = readFileBytes(caseDir + QStringLiteral("/stderr"));
    EXPECT_TRUE(expectedErr == run.standardError)
            << "standard error: " << describeDifference(expectedErr, run.standardError);

    for (const QString &file : inputs) {
        const QByteArray before = readFileBytes(filesDir + u'/' + file);
        const QByteArray after = readFileBytes(work.filePath(file));
        EXPECT_TRUE(before == after) << "input " << file.toStdString()
                                     << " changed: " << describeDifference(before, after);
    }
    for (const QString &file : outputs) {
        const QByteArray want = readFileBytes(expectedDir + u'/' + file);
        const QFileInfo written(work.filePath(file));
        if (!written.isFile()) {
            ADD_FAILURE() << "no output " << file.toStdString();
            continue;
        }
        const QByteArray got = readFileBytes(work.filePath(file));
        EXPECT_TRUE(want == got) << "output " << file.toStdString() << ": "
                                 << describeDifference(want, got);
    }
    QStringList all = given + outputs;
    all.sort();
    all.removeDuplicates();
    EXPECT_EQ(filesBelow(work.path()).join(u' ').toStdString(), all.join(u' ').toStdString())
            << "the run left other files than the expected ones";
}
