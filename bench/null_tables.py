# The tables of bench/null_pairs.sh from null_pairs' lines: the best luck
# of the searches of unrelated pairs, by film and input size, with how many
# the whole search (parts included) accepted and how many of those in
# parts; the share of right subtitles accepted at each bar, and of those
# accepted, how many were put in parts though they have one delay and how
# many with fewer than 95 % of their starts put right (within 0.5 s); and
# the same for right subtitles with an ad break.
import collections
import sys

rows = [line.rstrip('\n').split('\t') for path in sys.argv[1:] for line in open(path)]


def accepted(r, bar):
    # The match rule: ten cues, ten matches, the margin, the bar, no rival.
    return (int(r[3]) >= 10 and int(r[5]) >= 10 and float(r[6]) >= float(r[7]) + 0.25
            and float(r[8]) <= bar and float(r[9]) < 0.6)


def convincing(r):
    # As tgsync judged it, the breakdown included.
    return r[11] == '1'


def parted(r):
    return int(r[13]) > 1


def misplaced(r):
    return float(r[14]) < 0.95


kinds = {'score': 'a score and effects, no voice', 'singer': 'a singer over music', 'clips': 'alike short clips'}
unrelated = [r for r in rows if r[0] == '0']
groups = collections.defaultdict(list)
for r in unrelated:
    n = int(r[3])
    size = '18 to 30 cues' if n <= 30 else '31 to 120 cues' if n <= 120 else 'whole'
    groups[(kinds.get(r[1], 'speech'), size)].append(r)
print('| film | input | searches | best luck | at or below 10^-6 | 10^-7 | 10^-8 | accepted | of them in parts | found in parts |')
for key in sorted(groups) + [('all', '')]:
    group = unrelated if key[0] == 'all' else groups[key]
    lucks = [float(r[8]) for r in group]
    print('| %s | %s | %d | 10^%.1f | %d | %d | %d | %d | %d | %d |' % (
        key[0], key[1], len(group), min(lucks), sum(x <= -6 for x in lucks), sum(x <= -7 for x in lucks),
        sum(x <= -8 for x in lucks), sum(convincing(r) for r in group),
        sum(convincing(r) and parted(r) for r in group), sum(parted(r) for r in group)))
right = [r for r in rows if r[0] == '1']
groups = collections.defaultdict(list)
for r in right:
    n = int(r[3])
    groups['12 to 20 cues' if n <= 20 else '21 to 30 cues' if n <= 30 else '31 to 120 cues'].append(r)
print()
print('| right subtitle | searches | accepted at 10^-12 | at 10^-8 | accepted | in parts | under 95 % put right |')
for key in sorted(groups) + ['all']:
    group = right if key == 'all' else groups[key]
    a, b = sum(accepted(r, -12) for r in group), sum(accepted(r, -8) for r in group)
    c = [r for r in group if convincing(r)]
    print('| %s | %d | %d (%.0f %%) | %d (%.0f %%) | %d (%.0f %%) | %d | %d |' % (
        key, len(group), a, 100 * a / len(group), b, 100 * b / len(group), len(c), 100 * len(c) / len(group),
        sum(parted(r) for r in c), sum(misplaced(r) for r in c)))
breaks = [r for r in rows if r[0] == '2']
if breaks:
    c = [r for r in breaks if convincing(r)]
    print()
    print('| right subtitle, one ad break | searches | accepted | in parts | under 95 % put right | one delay so |')
    print('| whole | %d | %d (%.0f %%) | %d | %d | %d |' % (
        len(breaks), len(c), 100 * len(c) / len(breaks), sum(parted(r) for r in c), sum(misplaced(r) for r in c),
        sum(misplaced(r) and not parted(r) for r in c)))
