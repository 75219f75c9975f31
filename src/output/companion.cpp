/*
 * Finds the input's companion file and gives it to the output under the output's base name. The
 * companion is looked for beside the input in three spellings: the input extension's letter case,
 * then lower case, then upper case. An entry already at the target name is kept. Otherwise a hard
 * link is made, then a symbolic link, and failing both a line says a copy is needed.
 */
#include "output/companion.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "output/output_names.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The companion's extension in the letter case of the input's extension:
// "SUB" beside "IDX".
QString inLetterCaseOf(QStringView extension, QLatin1StringView companion)
{
    QString cased = companion;
    // Only positions both strings have are recased, so typed "IDX" with "sub" gives "SUB", and
    // "Idx" gives "Sub".
    for (qsizetype i = 0; i < cased.size() && i < extension.size(); ++i)
        cased[i] = extension[i].isUpper() ? cased[i].toUpper() : cased[i].toLower();
    return cased;
}

bool isRegularFile(const QString &path)
{
    struct stat status = {};
    // stat follows links, so a symbolic link to a regular file counts as one.
    return ::stat(encodedName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The path from the root, cleaned of "." and "..", with the current
// folder's own bytes.
QByteArray absoluteName(const QString &path)
{
    if (path.startsWith(u'/'))
        return encodedName(QDir::cleanPath(path));
    // A null buffer makes getcwd allocate the name, which is freed once decoded.
    char *const folder = getcwd(nullptr, 0);
    const QString absolute = decodedName(folder ? folder : "") + QLatin1Char('/') + path;
    std::free(folder);
    return encodedName(QDir::cleanPath(absolute));
}

} // namespace

void linkCompanionFile(const QString &inputPath, const QString &outputPath, QLatin1StringView extension,
                       QLatin1StringView companion)
{
    // The input must be longer than the extension, with a dot just before it: "a.idx" with "idx"
    // has '.' at index 5 - 3 - 1 = 1.
    if (inputPath.size() <= extension.size() || inputPath.at(inputPath.size() - extension.size() - 1) != u'.')
        return;
    // base keeps the dot: "a.idx" gives "a.", so base + candidate is "a.sub".
    const QString base = inputPath.chopped(extension.size());
    const QStringView typed = QStringView(inputPath).last(extension.size());
    QString from;
    for (const QString &candidate : {inLetterCaseOf(typed, companion), companion.toString().toLower(),
                                     companion.toString().toUpper()}) {
        if (isRegularFile(base + candidate)) {
            from = base + candidate;
            break;
        }
    }
    if (from.isEmpty())
        return;
    // Named as the output, with the companion's extension as found.
    const qsizetype outputDot = extensionDotOf(outputPath);
    // The slice starts at the dot, so "a.SUB" and output "out.mkv" (dot at 3) give "out.SUB"; an
    // output without a dot gets ".SUB" appended whole.
    const QString to = (outputDot >= 0 ? outputPath.first(outputDot) : outputPath) + from.sliced(base.size() - 1);
    const QByteArray fromName = encodedName(from);
    const QByteArray toName = encodedName(to);
    struct stat existing = {};
    // lstat sees a dangling link too, so no existing entry is ever overwritten; isSameFile is
    // asked both ways since it follows links only on its first path.
    if (::lstat(toName.constData(), &existing) == 0) {
        reportProgress(isSameFile(from, to) || isSameFile(to, from)
                           ? QLatin1StringView("Kept ") + to + QLatin1StringView(": it already is ") + from
                           : QLatin1StringView("Kept the existing ") + to + QLatin1StringView(": it is not ")
                                   + from);
        return;
    }
    // A hard link can fail, for example across file systems, so a symbolic link is tried next.
    if (::link(fromName.constData(), toName.constData()) == 0) {
        reportProgress(QLatin1StringView("Linked ") + to + QLatin1StringView(" to ") + from
                   + QLatin1StringView(" (a hard link)"));
        return;
    }
    // In one folder the link names the file alone, and so still works when
    // the folder moves; from another folder it names the file's whole path.
    const qsizetype fromSlash = fromName.lastIndexOf('/');
    // The folder prefixes include the slash, so "d/a.sub" and "d/o.sub" both give "d/" and the
    // target is just "a.sub".
    const bool oneFolder = fromName.first(fromSlash + 1) == toName.first(toName.lastIndexOf('/') + 1);
    const QByteArray target = oneFolder ? fromName.sliced(fromSlash + 1) : absoluteName(from);
    if (::symlink(target.constData(), toName.constData()) == 0) {
        reportProgress(QLatin1StringView("Linked ") + to + QLatin1StringView(" to ") + from
                   + QLatin1StringView(" (a symbolic link)"));
        return;
    }
    // errno still holds symlink's failure here.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    reportLine(QLatin1StringView("Couldn't link ") + to + QLatin1StringView(" to ") + from + QLatin1StringView(": ")
               + reason + QLatin1StringView("; players need a copy of it under that name"));
}
