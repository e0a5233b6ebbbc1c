# Shared by the stand-ins: where they log and the root they act in.
root="${LAUNCHER_ROOT:-}"
if [ -z "$root" ]; then
  echo "$(basename "$0"): refusing to run without LAUNCHER_ROOT" >&2
  exit 1
fi
stub_log() { printf '%s\n' "$(basename "$0") $*" >> "$root/stubs.log"; }
# A path as the console names it: the root the launcher put in front is taken off again, as the
# kernel's own tables would show it.
console_path() {
  case "$1" in
    "$root"/*) printf '%s' "${1#"$root"}" ;;
    *) printf '%s' "$1" ;;
  esac
}
