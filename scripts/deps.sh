# Sourced by the other scripts: installs the Debian packages the build needs,
# when any is missing.
MORVANE_PACKAGES="cmake ninja-build g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev libpng-dev"

morvane_install_deps() {
    local missing=()
    local p
    for p in $MORVANE_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
