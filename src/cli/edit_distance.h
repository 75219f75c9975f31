#pragma once

#include <QStringView>

// The edits (insertions, deletions, substitutions, and swaps of two
// neighbours) that turn a into b: the optimal string alignment distance,
// so that "--ouput" is one edit from "--output" and "--plto" one from
// "--plot".
int editDistance(QStringView a, QStringView b);
