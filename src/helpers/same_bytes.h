#pragma once

#include <QString>

// Whether the two files hold the same bytes; false too when either cannot
// be read whole.
bool haveSameBytes(const QString &path, const QString &otherPath);
