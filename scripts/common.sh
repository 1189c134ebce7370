# shellcheck shell=bash
# Shared by the scripts in this folder.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What is slow to make and the same for every checkout lives here. It is safe to delete.
cache=${LOOMCAST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/loomcast}

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# cached NAME MAKER: sets $entry to the cache's folder NAME, first running `MAKER FOLDER` unless an
# earlier run completed it. Concurrent callers wait for the one that makes it. NAME must change
# whenever the contents would.
cached() {
  entry=$cache/$1
  [[ -e $entry/.complete ]] && return
  mkdir -p "$cache"
  local lock status
  exec {lock}>"$entry.lock"
  flock "$lock"
  if [[ ! -e $entry/.complete ]]; then
    echo "Preparing $entry" >&2
    rm -rf "$entry"
    mkdir "$entry"
    # Not `maker || fail`: that would switch off `set -e` inside the maker.
    set +e
    (set -e; "$2" "$entry") </dev/null >"$entry.log" 2>&1 {lock}>&-
    status=$?
    set -e
    ((status == 0)) || fail "could not prepare $entry:"$'\n'"$(tail -n 30 "$entry.log")"
    touch "$entry/.complete"
  fi
  exec {lock}>&-
}

# versions PACKAGE...: a short digest of the packages' installed versions.
versions() {
  dpkg-query --show "$@" | md5sum | cut -c1-8
}

# private_apt EDIT ARGUMENT...: runs apt-get in the current folder, on the system's Debian sources as
# the sed script EDIT rewrites them. The system's own settings and lists stay as they are.
private_apt() {
  mkdir -p apt/sources apt/lists/partial
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources; do
    [[ ! -f $file ]] || sed -E "$1" "$file" >"apt/sources/${file##*/}"
  done
  local apt=(apt-get -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$PWD/apt/sources"
    -o "Dir::State::lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt" -o Acquire::Retries=3)
  "${apt[@]}" update
  "${apt[@]}" "${@:2}"
  rm -r apt
}
