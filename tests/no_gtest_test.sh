#!/usr/bin/env bash
# A user builds and installs the programs without GoogleTest: configured with
# BUILD_TESTING=OFF and the GTest package hidden, the project configures,
# builds and installs; with the tests on, the same configure fails for want of
# GTest (so the package was hidden indeed).
#   no_gtest_test.sh SOURCE_FOLDER CXX_COMPILER
set -euo pipefail
source_dir=$1
compiler=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# find_package(GTest) fails at once, whether config or module mode.
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_CXX_COMPILER="$compiler"
      -DCMAKE_BUILD_TYPE=Release)

if cmake -S "$source_dir" -B "$scratch/with-tests" "${hide[@]}" -DBUILD_TESTING=ON \
        > "$scratch/with-tests.log" 2>&1; then
    echo "configured with the tests although GTest is hidden"
    exit 1
fi
grep -q GTest "$scratch/with-tests.log" ||
    { echo "the configure with the tests failed, but not for GTest:"; cat "$scratch/with-tests.log"; exit 1; }

build=$scratch/build
cmake -S "$source_dir" -B "$build" "${hide[@]}" -DBUILD_TESTING=OFF > "$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build" -j 4 > "$scratch/build.log" 2>&1 || { tail -n 50 "$scratch/build.log"; exit 1; }
cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
for p in logdump logpack qsl; do
    [ -x "$scratch/prefix/bin/$p" ] || { echo "not installed: bin/$p"; exit 1; }
done
# No test was configured.
[ ! -e "$build/tests" ] || { echo "the tests were configured"; exit 1; }
echo "configured, built and installed without GoogleTest"
