#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <sys/types.h>

// A new file beside the output, under a short name of its own, that takes
// the output's name by one rename() or is removed: when it is destroyed
// uncommitted (a failure, or memory running out) and on a signal that ends
// the process. There is one at a time.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    Q_DISABLE_COPY_MOVE(TemporaryFile)

    // Creates it in the folder of outputPath with the given permission bits
    // (the umask applies).
    bool create(const QByteArray &outputPath, mode_t mode);

    // Gives the file the owner, group and mode of original (the file it
    // replaces in place), as sed -i does: the owner and group where the
    // system lets it (as root), then the mode, umask aside. A set-user-ID
    // or set-group-ID bit is kept only with the owner or group it is for.
    // Called once every byte is written. False when the mode cannot be set.
    bool takeOwnerAndMode(const struct stat &original);

    // Writes every byte, or returns false.
    bool write(const char *data, qsizetype size);

    // Closes the file and gives it the output's name: one rename(), which
    // replaces whatever has that name (a link there is replaced, never
    // followed) and never copies.
    bool commit(const QByteArray &outputPath);

    // The errno of the call that failed, taken at once, before cleaning up
    // can change it.
    int error() const { return m_error; }

private:
    bool failed(int error)
    {
        m_error = error;
        return false;
    }

    int m_fd = -1;
    int m_error = 0;
};
