# Sourced by the image-writer checks: needs the reader tools named, then
# runs the writer program under Wine into a temporary folder ($out, removed
# on exit). Usage: write_with_readers SOURCE-ROOT BUILD-DIR WRITER-EXE TOOL...
write_with_readers() {
  local root=$1 build=$2 exe=$3 tool
  shift 3
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing reader: $tool"; exit 1; }
  done
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  if ! "$root/scripts/wine-run" --prefix "$build/wineprefix" "$exe" "Z:${out//\//\\}"; then
    echo "writing the files failed"
    exit 1
  fi
}
