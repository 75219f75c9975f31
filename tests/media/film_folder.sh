# Sourced by the scripts that make the test films, as
#   source film_folder.sh SCRIPT MAKE_FILM OUT
# Ends the script at once when OUT already holds what this SCRIPT and the
# generator's sources made (the films do not depend on how the generator
# was built, so a release and a sanitizer build share OUT); else empties
# OUT and works in it. ff runs ffmpeg quietly and bit-exact; video gives the
# input of a black picture of SECONDS.
make_film=$2
out=$(realpath -m "$3")
here=$(dirname "${BASH_SOURCE[0]}")
mkdir -p "$(dirname "$out")"
# One build at a time makes the folder; another waits, then finds it made.
exec 9>"$out.lock"
flock 9
stamp="$out/.made-by-$(cat "$1" "${BASH_SOURCE[0]}" "$here/$(basename "$make_film").cpp" "$here/film_words.h" \
  "$here/wav_bytes.h" | sha1sum | cut -c1-12)"
[ -f "$stamp" ] && exit 0
rm -rf "$out"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y -fflags +bitexact "$@"; }
video() { echo -f lavfi -i "color=c=black:s=64x36:r=25:d=$1"; }
