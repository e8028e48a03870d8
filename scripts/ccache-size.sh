# Sourced by the build scripts after the packages are installed.
# One test build and the clang fuzz build fill only about 0.2 GB of compiler
# cache, but ccache's default limit of 5 GB is shared with whatever else is
# compiled on the machine (other clones, branches, projects), and a full cache
# evicts the oldest objects, a test run's among them, before the next run. Unless the user chose a
# limit (ccache's settings file or CCACHE_MAXSIZE), the project's builds allow
# ZELVARO_CCACHE_SIZE (default 20G); every script uses the same figure, so
# none of them shrinks the cache back. The settings file is left alone.
if [ -z "${CCACHE_MAXSIZE:-}" ] && command -v ccache >/dev/null 2>&1 &&
  ccache -p 2>/dev/null | grep -qE '^\(default\) max_size '; then
  export CCACHE_MAXSIZE=${ZELVARO_CCACHE_SIZE:-20G}
fi
