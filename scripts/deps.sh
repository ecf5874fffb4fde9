# Sourced by the other scripts: the one list of the Debian packages the
# builds need, and their installation when any is missing.
MORVANE_PACKAGES="cmake ninja-build g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev libpng-dev"
# The Windows builds and their tests under Wine (32-bit Wine needs the i386
# architecture); GoogleTest is built from the source that libgtest-dev ships;
# cmark-gfm renders the package's HTML pages.
MORVANE_WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 cmark-gfm"
# The WebAssembly build: emscripten, and node with the acorn module emcc's
# optimiser loads (the presets point NODE_PATH at Debian's node modules);
# cmark-gfm renders the playground's help.
MORVANE_WASM_PACKAGES="emscripten nodejs node-acorn cmark-gfm"
# The playground's browser tests: headless Chromium and Firefox, driven by
# playwright-core and puppeteer-core (npm ci in web/ installs them from
# web/package-lock.json, with the npm that comes with node, or Debian's npm
# where node came without it).
MORVANE_BROWSER_PACKAGES="chromium firefox-esr"
# CI alone: the 32-bit Linux build, the fuzzer, and the libraries the
# benchmarks set beside ours (found with pkg-config; never linked into a
# plug-in).
MORVANE_CI_PACKAGES="g++-multilib clang libclang-rt-14-dev pkg-config libpixman-1-dev libsdl2-dev libyuv-dev"

morvane_sudo() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo "$@"
    else
        return 1
    fi
}

# Installs the missing packages among "$@"; fails when it cannot.
morvane_install() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    case " ${missing[*]}" in
        *:i386*)
            if ! dpkg --print-foreign-architectures | grep -qx i386; then
                morvane_sudo dpkg --add-architecture i386 || return 1
            fi
            ;;
    esac
    morvane_sudo apt-get update && morvane_sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

morvane_install_deps() {
    # shellcheck disable=SC2086
    morvane_install $MORVANE_PACKAGES
}

# True when the Windows suites can run here (installing what is missing).
morvane_windows_deps() {
    # shellcheck disable=SC2086
    morvane_install $MORVANE_WINDOWS_PACKAGES || true
    command -v wine >/dev/null 2>&1 && command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 &&
        command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1
}

# True when the WebAssembly suites can run here (installing what is missing,
# and the playground's npm packages); the browsers are optional: without
# one its tests say so and skip.
morvane_wasm_deps() {
    # shellcheck disable=SC2086
    morvane_install $MORVANE_WASM_PACKAGES || return 1
    # shellcheck disable=SC2086
    morvane_install $MORVANE_BROWSER_PACKAGES || true
    command -v npm >/dev/null 2>&1 || morvane_install npm || return 1
    command -v emcc >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
        (cd web && npm ci --no-audit --no-fund)
}
