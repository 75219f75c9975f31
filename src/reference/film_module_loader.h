#pragma once

#include "reference/reference.h"

#include <QString>

// Loads the film reader module (see film_module_entries.h) on first use, from beside
// the running program or from its installed place, and reads the film at a
// cleaned path with it, as loadReference() describes. When the module does
// not load, reports the one line and returns false.
bool loadFilm(const QString &path, int stream, bool audioOnly, ReferenceCues *reference);
