#include "output/temporary_file.h"

#include "helpers/file_descriptor.h"

#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The temporary file a signal must not leave behind: its name is prepared
// before the file exists, so that the handler only has to unlink it.
char g_temporaryName[4096];
volatile sig_atomic_t g_temporaryExists = 0;

// Every signal whose default action ends the process (signal(7)): it could
// end the run while the temporary file is there. (SIGKILL cannot be caught.)
const int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

// The signals above and the real-time signals, whose default action ends
// the process too.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals)
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
    return set;
}

extern "C" void removeTemporaryAndDie(int signalNumber)
{
    if (g_temporaryExists)
        unlink(g_temporaryName);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Blocks the signals above while the temporary file comes or goes, so that
// the handler always sees a name that is the tool's own file.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        const sigset_t set = endingSignals();
        sigprocmask(SIG_BLOCK, &set, &m_saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }
    Q_DISABLE_COPY_MOVE(SignalsHeld)

private:
    sigset_t m_saved;
};

// Has the signals above remove the temporary file before they end the
// process.
void arm()
{
    g_temporaryExists = 1;
    const sigset_t set = endingSignals();
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&set, s) != 1)
            continue;
        struct sigaction action = {};
        action.sa_handler = removeTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        struct sigaction previous = {};
        // Only a signal at its default action: one ignored (as nohup
        // leaves SIGHUP, as the tool leaves SIGPIPE and SIGXFSZ) stays
        // ignored, and a handler of another (a sanitizer's) stays.
        if (sigaction(s, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO)
            && previous.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (g_temporaryExists) {
        SignalsHeld held;
        unlink(g_temporaryName);
        g_temporaryExists = 0;
    }
}

bool TemporaryFile::create(const QByteArray &outputPath, mode_t mode)
{
    const qsizetype slash = outputPath.lastIndexOf('/');
    const QByteArray folder = outputPath.first(slash + 1);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 32; ++attempt) {
        QByteArray name = folder + ".tgshift-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
        if (std::size_t(name.size()) >= sizeof g_temporaryName)
            return failed(ENAMETOOLONG);
        SignalsHeld held;
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        const int error = errno;
        if (m_fd >= 0) {
            std::memcpy(g_temporaryName, name.constData(), std::size_t(name.size()) + 1);
            arm();
            return true;
        }
        if (error != EEXIST)
            return failed(error); // not a name clash: the folder refuses new files
    }
    return failed(EEXIST);
}

bool TemporaryFile::takeOwnerAndMode(const struct stat &original)
{
    mode_t mode = original.st_mode & 07777;
    if (::fchown(m_fd, original.st_uid, original.st_gid) != 0) {
        mode &= ~mode_t(S_ISUID);
        if (::fchown(m_fd, uid_t(-1), original.st_gid) != 0)
            mode &= ~mode_t(S_ISGID);
    }
    return ::fchmod(m_fd, mode) == 0 || failed(errno);
}

bool TemporaryFile::write(const char *data, qsizetype size)
{
    return writeAll(m_fd, data, std::size_t(size)) || failed(errno);
}

bool TemporaryFile::commit(const QByteArray &outputPath)
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failed(errno);
    SignalsHeld held;
    if (::rename(g_temporaryName, outputPath.constData()) != 0)
        return failed(errno);
    g_temporaryExists = 0;
    return true;
}
