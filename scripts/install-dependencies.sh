#!/usr/bin/env bash
# Installs what building and testing EMBRAX needs from Debian 12's packages.
# Safe to run again: packages already present are left as they are. It says in
# one line what it installs; the package manager's own output goes to the log
# (EMBRAX_LOG, or a file in the temporary folder), whose end is shown if it fails.
set -euo pipefail

log="${EMBRAX_LOG:-${TMPDIR:-/tmp}/embrax-dependencies.log}"

packages=(
    build-essential cmake ninja-build pkg-config git
    # patch applies the build's fixes to its copy of JUCE (cmake/juce-patches/).
    patch
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    xvfb xauth
    # XTest, through which the real-window tests press keys and buttons.
    libxtst-dev
    # LV2 and the standalone program: LV2's headers, JACK's client library for the
    # test's own JACK clients, and the outside hosts the tests run the plug-in in
    # (lv2ls and lv2info, jalv, jackd with its dummy backend).
    lv2-dev libjack-jackd2-dev lilv-utils jalv jackd2
    # Ardour 7's headless Lua session tool, for the host test of programs in a DAW.
    ardour
    # The reliability checks: libFuzzer, RealtimeSanitizer, and llvm-symbolizer for their reports.
    clang-22 libclang-rt-22-dev llvm-22
)

if [ "$#" -gt 0 ]; then
    packages+=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi

# A password, if sudo asks for one, is asked for here, before the output goes to the log.
if [ -n "$sudo" ]; then
    sudo -v
fi

echo "Installing ${#missing[@]} packages from Debian: ${missing[*]}"
mkdir -p "$(dirname "$log")"
{
    echo "=== apt-get update and install ($(date -u '+%Y-%m-%d %H:%M:%S UTC')): ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
} >> "$log" 2>&1 || {
    echo "error: installing the packages failed; the end of the package manager's output:" >&2
    tail -n 20 "$log" >&2
    echo "(all of it is in $log)" >&2
    exit 1
}
