#include "reference/film_module_loader.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/memory_report.h"
#include "reference/film_module_entries.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Where the module may be: beside the program (a build folder, or the two
// copied together), then where installing puts it, relative to the program
// so that an installed tree can move.
QStringList moduleCandidates()
{
    char program[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    const QString path = decodedName(QByteArrayView(program, std::max<ssize_t>(length, 0)));
    const QString folder = path.first(std::max<qsizetype>(path.lastIndexOf(u'/'), 0));
    const QString name = QStringLiteral(TGSYNC_FILM_MODULE_NAME);
    return {folder + QLatin1Char('/') + name,
            QDir::cleanPath(folder + QLatin1Char('/') + QStringLiteral(TGSYNC_FILM_MODULE_FROM_BIN) + QLatin1Char('/') + name)};
}

// More address space than the module and its libraries map (about
// 150 MB): when this much cannot be had, a failed load was for want of it.
constexpr std::size_t kModuleAddressSpace = std::size_t(256) << 20;

struct FilmReaderModule
{
    FilmReaderEntry entry = nullptr;
    OtherAudioEntry otherAudio = nullptr;
    QString error;            // why there is no entry
    bool outOfMemory = false; // the address space ran out
};

// Whether the address space is too short for the module: the loader's
// error does not say, so an unbacked mapping of its size is tried.
bool addressSpaceShort()
{
    void *const probe = mmap(nullptr, kModuleAddressSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return errno == ENOMEM;
    munmap(probe, kModuleAddressSpace);
    return false;
}

FilmReaderModule loadModule()
{
    const QStringList candidates = moduleCandidates();
    QString path = candidates.back();
    for (const QString &candidate : candidates) {
        if (access(encodedName(candidate).constData(), F_OK) == 0) {
            path = candidate;
            break;
        }
    }
    // Kept loaded for the run: its decoder threads and FFmpeg's state live
    // in it.
    void *module = dlopen(encodedName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const QString error = decodedName(dlerror());
        return {nullptr, nullptr, error, addressSpaceShort()};
    }
    auto entry = reinterpret_cast<FilmReaderEntry>(dlsym(module, kFilmReaderEntryName));
    auto otherAudio = reinterpret_cast<OtherAudioEntry>(dlsym(module, kOtherAudioEntryName));
    if (!entry || !otherAudio)
        return {nullptr, nullptr, decodedName(dlerror()), false};
    return {entry, otherAudio, {}, false};
}

const FilmReaderModule &filmReader()
{
    static const FilmReaderModule module = loadModule();
    return module;
}

// False after the line that says why the module is not there.
bool haveFilmReader(const QString &path)
{
    const FilmReaderModule &module = filmReader();
    if (module.entry)
        return true;
    if (module.outOfMemory) {
        const FilmMemoryReport outOfMemory(shownBytes(path));
        reportOutOfMemory();
        return false;
    }
    reportLine(QStringLiteral("Can't read the film '%1': tgsync's film reader did not load (%2)").arg(path, module.error));
    return false;
}

} // namespace

bool loadFilm(const QString &path, int stream, bool audioOnly, ReferenceCues *reference)
{
    return haveFilmReader(path) && filmReader().entry(path, stream, audioOnly, reference);
}

bool loadOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference)
{
    // Only a film that was read has other streams: the module is loaded.
    const OtherAudioEntry read = filmReader().otherAudio;
    return read && read(path, stream, reference);
}
