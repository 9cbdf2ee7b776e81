# Sourced by run.sh and test.sh: installs the Debian packages that are
# missing (with sudo when not root) and builds the project in Release.
#   chordlamp_setup <build-dir> [extra packages...]

# What building the program takes (dpkg-buildflags gives every build Debian's
# hardening flags; ccache makes a second build take seconds), and what making
# its Debian package adds (dpkg-shlibdeps; `file`, which CPack needs for it).
chordlamp_build_packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libxtst-dev libxss-dev dpkg-dev ccache"
chordlamp_package_packages="dpkg-dev file"
chordlamp_packages="$chordlamp_build_packages xvfb xauth fonts-liberation dbus-daemon"

# What the tests need beyond the build: the desktop file checks, two real
# window managers with different title bars and a tool that maximises from a
# test, the X server's own settings tool (xset: its screen saver, which the
# program must keep off), a headless Wayland compositor with Qt's Wayland
# client plugin, and what builds the Debian package and checks it (lintian,
# man for the manual page), and a second RTF reader that reads the songs
# Chordlamp saves.
chordlamp_test_packages="desktop-file-utils appstream metacity openbox wmctrl x11-xserver-utils weston qt6-wayland $chordlamp_package_packages lintian man-db unrtf"

chordlamp_install_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing:$missing"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# Configures a Release build in <build-dir> as the Debian package is built:
# Debian's hardening flags, all of them (bind-now included), and no debug
# information, since the package ships the program stripped. The test suite
# packages the program from this very build. Further arguments go to cmake.
#   chordlamp_configure_release <build-dir> [cmake arguments...]
chordlamp_configure_release() {
    build_dir="$1"
    shift
    cxxflags=$(cd "$chordlamp_root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g \
        sh -c 'echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"')
    ldflags=$(cd "$chordlamp_root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
    cmake -S "$chordlamp_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
        $(chordlamp_launcher) "$@" >/dev/null
}

# The compiler launcher argument for cmake: ccache when it is installed.
# Paths inside this clone are hashed relative to it, so a clone in another
# folder is served from the same cache; the precompiled headers are cached
# too (ccache needs these allowances for them: it then hashes the header
# file's contents, not its time stamps).
chordlamp_launcher() {
    if command -v ccache >/dev/null 2>&1; then
        echo "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$chordlamp_root;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    fi
}

chordlamp_setup() {
    build_dir="$1"
    shift
    chordlamp_install_missing $chordlamp_packages "$@"
    chordlamp_configure_release "$build_dir"
    cmake --build "$build_dir" -j "$(nproc)"
}
