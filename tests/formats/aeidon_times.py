# Prints what aeidon (gaupol's library) reads from subtitle files, for each
# file given a block ended by an empty line: its format's name (or nothing
# when aeidon reads no format in it), then the start and end of every
# subtitle, one pair a line, in frames for MicroDVD and in seconds for the
# others. A MicroDVD frame-rate cue ({1}{1}23.976) is no subtitle and is
# left out (aeidon sorts the subtitles: it need not come first). One run
# reads them all: Python and aeidon take a while to start.
import sys

import aeidon


def is_rate_cue(subtitle):
    try:
        float(subtitle.main_text)
    except ValueError:
        return False
    return subtitle.start_frame in (0, 1) and subtitle.end_frame == subtitle.start_frame


for path in sys.argv[1:]:
    project = aeidon.Project(framerate=aeidon.framerates.FPS_23_976)
    try:
        project.open_main(path, "latin_1")
    except Exception as error:  # aeidon's FormatError and parse errors alike
        print(error, file=sys.stderr)
        print()
        continue
    subtitles = list(project.subtitles)
    frames = project.main_file.format == aeidon.formats.MICRODVD
    if frames:
        subtitles = [subtitle for subtitle in subtitles if not is_rate_cue(subtitle)]
    print(project.main_file.format.name)
    for subtitle in subtitles:
        if frames:
            print(subtitle.start_frame, subtitle.end_frame)
        else:
            print(repr(subtitle.start_seconds), repr(subtitle.end_seconds))
    print()
