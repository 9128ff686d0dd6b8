# The Debian package tarvo-backup_<version>_amd64.deb (cpack -G DEB in the build folder, or scripts/pacote.sh).
# Its dependencies are computed from the libraries the program links (dpkg-shlibdeps); Qt's platform plugins,
# which it loads at run time, are named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvo-backup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tarvo)
set(CPACK_PACKAGE_CONTACT "Tarvo <suporte@tarvo.com.br>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first and indents every line; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarvo Backup keeps backup jobs: each names the files and folders to save, a
ZIP archive to save them in, a schedule and how many archives to keep. It
waits in the system tray and runs every job when it is due, with an e-mail
report, FTP upload, disc copy and copies to S3 buckets.

On a machine without a desktop, tarvo-backup --servico runs the same schedule
as a systemd service (a user unit, and a template for a service account).")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scheduled backups of files and folders into ZIP archives")
include(CPack)
