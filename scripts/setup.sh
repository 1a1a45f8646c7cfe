#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test the suite, as root.
# Installs only what is missing, then cross-builds the third-party libraries
# that Debian ships no MinGW build of (libjpeg-turbo, LittleCMS 2, libtiff) and
# GoogleTest for both Windows targets into a prefix outside the repository,
# and makes the emulated machine that runs the 32-bit build's tests
# (scripts/i686-vm.sh). The prefix is kept between runs: each library is
# rebuilt only when its Debian source version (or this script's recipe)
# changes, the machine only when its kernel or Wine version does. It also
# holds the photographs the simulated scanner's film shows (scenes/).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/common.sh
source "$here/common.sh"

packages=(
  mingw-w64 wine64 wine xvfb xauth cmake ninja-build ccache nasm googletest
  dpkg-dev make autoconf automake libtool pkg-config python3
  liblcms2-utils argyll libtiff-tools libjpeg-turbo-progs libimage-exiftool-perl
  imagemagick binutils-mingw-w64
  # The linker of all three builds (GNU ld when it is missing).
  lld
  # The emulated machine of the 32-bit tests: QEMU, the initrd's shell, the
  # prefix image's file system, and 32-bit Wine (which runs inside it).
  qemu-system-x86 busybox-static e2fsprogs wine32:i386
)

install_missing_packages() {
  local missing=() update=0
  # 32-bit Wine comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    dpkg --add-architecture i386
    update=1
  fi
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    log "installing: ${missing[*]}"
    update=1
  fi
  ((update)) && apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
  fi
}

# apt-get source needs deb-src entries; add one beside each existing deb entry.
enable_source_packages() {
  local list=/etc/apt/sources.list.d/tvx-deb-src.sources
  if [[ -f $list ]] || grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "enabling Debian source packages"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/tvx-deb-src.list
  fi
  apt-get update -qq
}

# APT's binary caches of the package lists, kept in the prefix. Debian's
# container images switch them off (Dir::Cache::pkgcache ""), and then every
# apt-get or apt-cache call parses all the lists anew: about three seconds
# of processor time each, most of a set-up that finds everything in place.
# APT checks a kept cache against the lists and the installed packages and
# remakes it when either changed (written aside and renamed into place).
apt_caches=(-o "Dir::Cache::pkgcache=$TVX_DEPS_DIR/apt/pkgcache.bin"
  -o "Dir::Cache::srcpkgcache=$TVX_DEPS_DIR/apt/srcpkgcache.bin")

# source_versions PACKAGE...: prints "PACKAGE VERSION" for each package, its
# Debian source version in bookworm, without downloading anything (one APT
# call for all).
source_versions() {
  local args=() p
  for p in "$@"; do
    args+=("$p/bookworm")
  done
  apt-get "${apt_caches[@]}" source --print-uris "${args[@]}" 2>/dev/null |
    sed -n "s/^'[^']*' \([^_ ]*\)_\([^ ]*\)\.dsc .*/\1 \2/p"
}

# Unpacks a Debian source package into $TVX_DEPS_DIR/src and prints its folder.
fetch_source() {
  local pkg=$1 version=$2 srcroot="$TVX_DEPS_DIR/src"
  local upstream=${version#*:}
  upstream=${upstream%-*}
  mkdir -p "$srcroot"
  if [[ ! -d "$srcroot/$pkg-$upstream" ]]; then
    (cd "$srcroot" && apt-get source -qq "$pkg/bookworm" >/dev/null 2>&1) ||
      die "apt-get source $pkg/bookworm failed"
  fi
  echo "$srcroot/$pkg-$upstream"
}

# Bump to force a rebuild of every library when the recipes below change.
readonly recipe=3

# Each library alone: no tools, tests or documentation (a fresh machine
# builds all this on its first run).
build_jpeg() { # src prefix triplet
  local b="$TVX_DEPS_DIR/build/jpeg-$3"
  rm -rf "$b"
  cmake -S "$1" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TVX_ROOT/cmake/toolchain-$3.cmake" \
    -DCMAKE_INSTALL_PREFIX="$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -Wno-dev >/dev/null &&
    cmake --build "$b" --target jpeg-static >/dev/null &&
    # The library and the four headers a program includes (what the
    # package's own install puts there, without its programs).
    mkdir -p "$2/lib" "$2/include" &&
    cp "$b/libjpeg.a" "$2/lib/" &&
    cp "$b/jconfig.h" "$1/jerror.h" "$1/jmorecfg.h" "$1/jpeglib.h" "$2/include/"
}

build_lcms2() {
  local b="$TVX_DEPS_DIR/build/lcms2-$3"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$1/configure" -q --host="$3" --prefix="$2" --disable-shared \
    --enable-static --without-jpeg --without-tiff --without-zlib \
    CC="$3-gcc-posix" CFLAGS=-O2 >/dev/null && make -s -C src -j"$(nproc)" >/dev/null &&
    make -s -C src install >/dev/null && make -s -C include install >/dev/null)
}

build_tiff() {
  local b="$TVX_DEPS_DIR/build/tiff-$3"
  rm -rf "$b"
  # Uncompressed strips are all the export plug-in writes: no codec libraries.
  cmake -S "$1" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TVX_ROOT/cmake/toolchain-$3.cmake" \
    -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF -Dcxx=OFF \
    -Dzlib=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Djpeg=OFF -Dold-jpeg=OFF \
    -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON -Wno-dev >/dev/null &&
    cmake --build "$b" --target tiff >/dev/null && cmake --install "$b" >/dev/null
}

build_googletest() {
  local b="$TVX_DEPS_DIR/build/googletest-$3"
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TVX_ROOT/cmake/toolchain-$3.cmake" \
    -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null &&
    cmake --build "$b" >/dev/null && cmake --install "$b" >/dev/null
}

# build_dep NAME VERSION SOURCE-DIR: builds NAME for both targets unless the
# stamp of this version is already in the prefix. The two targets build at
# once: much of each is a configure step that keeps one processor busy.
build_dep() {
  local name=$1 version=$2 src=$3 triplet pids=() triplets=()
  for triplet in "${TVX_TRIPLETS[@]}"; do
    local prefix="$TVX_DEPS_DIR/$triplet"
    local stamp="$prefix/.stamps/$name-$version-r$recipe"
    [[ -f $stamp ]] && continue
    log "building $name $version for $triplet"
    mkdir -p "$prefix/.stamps" "$TVX_DEPS_DIR/build"
    ("build_$name" "$src" "$prefix" "$triplet" && rm -f "$prefix/.stamps/$name-"* && touch "$stamp") \
      >"$TVX_DEPS_DIR/build/$name-$triplet.log" 2>&1 &
    pids+=($!)
    triplets+=("$triplet")
  done
  local i failed=()
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      tail -n 30 "$TVX_DEPS_DIR/build/$name-${triplets[$i]}.log" >&2
      failed+=("${triplets[$i]}")
    fi
  done
  ((${#failed[@]} == 0)) || die "$name failed for ${failed[*]}"
}

dep_is_built() { # name version
  local triplet
  for triplet in "${TVX_TRIPLETS[@]}"; do
    [[ -f "$TVX_DEPS_DIR/$triplet/.stamps/$1-$2-r$recipe" ]] || return 1
  done
}

# The simulated film's photographs: four public pictures from the data folder
# of Debian's python3-skimage (nothing of Python is installed or run), turned
# once into 16-bit linear RGB binary PPM files in $TVX_DEPS_DIR/scenes, which
# is all the simulator reads. Redone only when the package's version (or this
# recipe) changes.
readonly scene_recipe=1
readonly scene_images=(astronaut.png rocket.jpg motorcycle_left.png hubble_deep_field.jpg)

make_scenes() {
  local dir="$TVX_DEPS_DIR/scenes" version
  version=$(apt-cache "${apt_caches[@]}" policy python3-skimage | sed -n 's/^ *Candidate: //p')
  if [[ -z $version || $version == "(none)" ]]; then
    apt-get update -qq
    version=$(apt-cache "${apt_caches[@]}" policy python3-skimage | sed -n 's/^ *Candidate: //p')
  fi
  [[ -n $version && $version != "(none)" ]] || die "no python3-skimage package found"
  local stamp="$dir/.stamps/skimage-$version-r$scene_recipe"
  [[ -f $stamp ]] && return
  log "making the film scenes from python3-skimage $version"

  # The package unpacked under src/, then everything but the images dropped.
  local unpacked="$TVX_DEPS_DIR/src/python3-skimage-$version" download image
  download=$(mktemp -d)
  # apt fetches as its own unprivileged user where that user can write.
  chown _apt "$download" 2>/dev/null || true
  (cd "$download" && apt-get download -qq "python3-skimage=$version") ||
    die "apt-get download python3-skimage failed"
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  dpkg -x "$download"/python3-skimage_*.deb "$unpacked/package" || die "dpkg -x python3-skimage failed"
  rm -rf "$download"
  local data="$unpacked/package/usr/lib/python3/dist-packages/skimage/data"
  for image in "${scene_images[@]}"; do
    [[ -f $data/$image ]] || die "python3-skimage $version has no data/$image"
    mv "$data/$image" "$unpacked/"
  done
  rm -rf "$unpacked/package"

  # Linear light: -colorspace RGB undoes the sRGB curve, and relabelling the
  # result as sRGB stops the PPM writer from putting the curve back.
  mkdir -p "$dir/.stamps"
  for image in "${scene_images[@]}"; do
    convert "$unpacked/$image" -alpha off -colorspace RGB -set colorspace sRGB \
      +set comment -depth 16 "ppm:$dir/${image%.*}.ppm.part" &&
      mv "$dir/${image%.*}.ppm.part" "$dir/${image%.*}.ppm" ||
      die "converting $image failed"
  done
  rm -f "$dir/.stamps/"*
  touch "$stamp"
}

main() {
  [[ $(id -u) == 0 ]] || die "run as root: it installs Debian packages"
  install_missing_packages
  enable_source_packages
  mkdir -p "$TVX_DEPS_DIR/apt"
  # One set-up at a time writes a prefix.
  exec 9>"$TVX_DEPS_DIR/.setup.lock"
  flock 9

  # The emulated machine of the 32-bit tests meanwhile (it needs the
  # packages only).
  local vm_log="$TVX_DEPS_DIR/i686vm-setup.log" vm
  bash "$here/i686-vm.sh" setup >"$vm_log" 2>&1 &
  vm=$!

  local gtest_version
  gtest_version=$(dpkg-query -W -f='${Version}' googletest)
  build_dep googletest "$gtest_version" /usr/src/googletest

  local deb name versions
  versions=$(source_versions libjpeg-turbo lcms2 tiff)
  for deb in libjpeg-turbo:jpeg lcms2:lcms2 tiff:tiff; do
    local pkg=${deb%%:*} name=${deb##*:} version
    version=$(awk -v p="$pkg" '$1 == p { print $2; exit }' <<<"$versions")
    [[ -n $version ]] || die "no source version found for $pkg/bookworm"
    dep_is_built "$name" "$version" && continue
    build_dep "$name" "$version" "$(fetch_source "$pkg" "$version")"
  done

  make_scenes

  if ! wait "$vm"; then
    cat "$vm_log" >&2
    die "the emulated 32-bit machine was not made"
  fi
  cat "$vm_log" >&2
}

main "$@"
