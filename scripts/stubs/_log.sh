# Shared by the stand-ins: where they log and the root they act in.
root="${LAUNCHER_ROOT:-}"
if [ -z "$root" ]; then
  echo "$(basename "$0"): refusing to run without LAUNCHER_ROOT" >&2
  exit 1
fi
stub_log() { printf '%s\n' "$(basename "$0") $*" >> "$root/stubs.log"; }
