#pragma once

#include "reference/reference.h"

#include <QString>

// The film reader: everything that decodes a film, built as a module of its
// own (tgsync-film.so) so that FFmpeg's and WebRTC's libraries, which cost a
// subtitle-only run several times its work to load, are loaded only when a
// film is the reference.

// Reads the film at a cleaned path as loadReference() describes.
bool readFilmReference(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);

// Reads another audio stream of the film as loadOtherAudio() describes.
bool readOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference);

// The module's entries, looked up by these names: readFilmReference() and
// readOtherAudio().
using FilmReaderEntry = bool (*)(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);
using OtherAudioEntry = bool (*)(const QString &path, const FilmStream &stream, ReferenceCues *reference);
inline constexpr char kFilmReaderEntryName[] = "tgsyncReadFilm";
inline constexpr char kOtherAudioEntryName[] = "tgsyncReadOtherAudio";
extern "C" bool tgsyncReadFilm(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);
extern "C" bool tgsyncReadOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference);
