# Sourced by the scripts that time our separations export against other programs' renders:
# sets repo, build (the first argument, default build/release), driver (TUNSEL_DEV or the
# build's tunsel-dev), corpus, runs (RUNS, default 5) and work (a temporary folder removed on
# exit) with the generated Coons and tensor mesh pages in $work/pages, and checks that the
# driver, the mesh benchmark and every program named in peer_tools exist.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
mesh_bench=$build/bench/bench_mesh_bench
corpus=$(sed -n 's/^TUNSEL_CORPUS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
corpus=${corpus:-$repo/../shared/corpus}
runs=${RUNS:-5}

for tool in "$driver" "$mesh_bench"; do
  [[ -x $tool ]] || { echo "missing $tool (build first)" >&2; exit 1; }
done
for tool in "${peer_tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "$tool is not on PATH" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pages"
TUNSEL_MESH_PAGES_DIR=$work/pages "$mesh_bench" --benchmark_filter='BM_MeshPageRecord/[12]$' \
  >/dev/null

# shellcheck source=bench/median_time.sh
source "$repo/bench/median_time.sh"
