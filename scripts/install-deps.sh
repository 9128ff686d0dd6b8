#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Run as root on Debian 12.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format-14
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n zlib1g-dev libcurl4-openssl-dev libpugixml-dev
    libburn-dev libisofs-dev libssl-dev libgtest-dev libgmock-dev libinih-dev libisal-dev
    # real peers for the tests
    unzip zip p7zip-full pigz xorriso postgresql python3 python3-aiosmtpd python3-pyftpdlib python3-openssl procps
    xvfb xauth trayer xdotool openssl
    # the S3 peer: a one-node Ceph cluster with its RADOS Gateway
    radosgw ceph-mon ceph-osd ceph-common uuid-runtime
    # the window as a screen reader sees it (AT-SPI), and its screenshots (xwd, netpbm)
    at-spi2-core dbus-x11 python3-pyatspi x11-apps netpbm
    # the service (sd_notify) and the Debian package with its checks
    libsystemd-dev systemd dpkg-dev lintian desktop-file-utils appstream mmdebstrap man-db
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Faltam pacotes (${missing[*]}); rode como root para instalá-los." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
