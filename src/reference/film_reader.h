#pragma once

#include "reference/reference.h"

#include <QString>

// The film reader: everything that decodes a film, built as a module of its
// own (tgsync-film.so) so that FFmpeg's and WebRTC's libraries, which cost a
// subtitle-only run several times its work to load, are loaded only when a
// film is the reference.

// Reads the film at a cleaned path as loadReference() describes.
bool readFilmReference(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);

// The module's one entry, looked up by this name: readFilmReference().
using FilmReaderEntry = bool (*)(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);
inline constexpr char kFilmReaderEntryName[] = "tgsyncReadFilm";
extern "C" bool tgsyncReadFilm(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);
