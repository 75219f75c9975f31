# Sourced by the scripts that make the voiced films, as
#   source film_folder.sh SCRIPT MAKE_VOICED_FILM OUT
# Ends the script at once when OUT already holds what this SCRIPT and
# generator made; else empties OUT and works in it. ff runs ffmpeg quietly
# and bit-exact; video gives the input of a black picture of SECONDS.
make_film=$2
out=$(realpath -m "$3")
stamp="$out/.made-by-$(cat "$1" "${BASH_SOURCE[0]}" "$make_film" | sha1sum | cut -c1-12)"
[ -f "$stamp" ] && exit 0
rm -rf "$out"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y -fflags +bitexact "$@"; }
video() { echo -f lavfi -i "color=c=black:s=64x36:r=25:d=$1"; }
