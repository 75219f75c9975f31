// The rooms of src/ and what each may include, as ARCHITECTURE.md's table
// states them, checked against every #include of the sources.
#include "support/tool_run.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString sourceRoot()
{
    // The source root is the parent of the directory the TGSHIFT_TESTS_DIR macro names, joined at
    // compile time.
    return QStringLiteral(TGSHIFT_TESTS_DIR "/..");
}

// room -> the rooms it may include, from the table's rows "| room | job | a, b |".
QMap<QString, QSet<QString>> allowedIncludes()
{
    const QString text = QString::fromUtf8(readFileBytes(sourceRoot() + QStringLiteral("/ARCHITECTURE.md")));
    QMap<QString, QSet<QString>> allowed;
    // Only rows whose first cell names a directory directly under src count, so rows of any other
    // table are skipped.
    const QStringList rooms = QDir(sourceRoot() + QStringLiteral("/src")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &line : text.split(u'\n')) {
        const QStringList cells = line.split(u'|');
        // "| room | job | a, b |" splits into five cells, the first and last empty, so cells[1] is
        // the room and cells[3] its list.
        if (cells.size() < 5 || !rooms.contains(cells[1].trimmed()))
            continue;
        QSet<QString> may;
        const QString list = cells[3].trimmed();
        for (const QString &room : list.split(u',')) {
            // "every room" replaces the set with all rooms, and a name after it is still added. An
            // empty entry or "—" adds nothing.
            if (room.trimmed() == QStringLiteral("every room"))
                may = QSet<QString>(rooms.begin(), rooms.end());
            else if (!room.trimmed().isEmpty() && room.trimmed() != QStringLiteral("—"))
                may.insert(room.trimmed());
        }
        // If a room has two rows, QMap::insert keeps the later one.
        allowed.insert(cells[1].trimmed(), may);
    }
    return allowed;
}

TEST(Architecture, EveryRoomIsInTheTable)
{
    const QMap<QString, QSet<QString>> allowed = allowedIncludes();
    for (const QString &room : QDir(sourceRoot() + QStringLiteral("/src")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(allowed.contains(room)) << room.toStdString() << " is missing from ARCHITECTURE.md";
}

TEST(Architecture, IncludesFollowTheTable)
{
    const QMap<QString, QSet<QString>> allowed = allowedIncludes();
    // Matches only quoted includes whose path starts with a lowercase directory and a slash.
    // Angle-bracket includes and bare file names are not checked.
    const QRegularExpression include(QStringLiteral("^#include \"([a-z_]+)/"), QRegularExpression::MultilineOption);
    QDirIterator it(sourceRoot() + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The room is the file's immediate parent directory, so a file in a nested folder counts
        // under the inner folder's name.
        const QString room = QFileInfo(path).dir().dirName();
        const QString text = QString::fromUtf8(readFileBytes(path));
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString included = match.next().captured(1);
            if (included != room) {
                // A room missing from the table gets an empty set here, so each of its includes of
                // another room fails.
                EXPECT_TRUE(allowed.value(room).contains(included))
                        << path.toStdString() << " includes " << included.toStdString();
            }
        }
        ++files;
    }
    // Fails if the walk finds too few files, as it would when the source path is wrong and nothing
    // is checked.
    EXPECT_GT(files, 50);
}

// No circles: following "may include" from any room never comes back to it.
TEST(Architecture, NoCircles)
{
    const QMap<QString, QSet<QString>> allowed = allowedIncludes();
    for (auto room = allowed.cbegin(); room != allowed.cend(); ++room) {
        if (room.key() == QStringLiteral("cli"))
            continue; // the top: nothing may include it
        QSet<QString> reached;
        // Depth-first walk over a stack of rooms. The reached set skips rooms already seen, so the
        // walk ends even when the table has a circle.
        QStringList todo(room.value().begin(), room.value().end());
        while (!todo.isEmpty()) {
            const QString next = todo.takeLast();
            if (reached.contains(next))
                continue;
            reached.insert(next);
            for (const QString &further : allowed.value(next))
                todo.append(further);
        }
        EXPECT_FALSE(reached.contains(room.key())) << room.key().toStdString() << " reaches itself";
        EXPECT_FALSE(reached.contains(QStringLiteral("cli"))) << room.key().toStdString() << " reaches cli";
    }
}

} // namespace
