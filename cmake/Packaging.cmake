# The Debian package of the program: `cpack --preset package` after building the package preset
# (scripts/package does both). Dependencies on shared libraries come from dpkg-shlibdeps.
include_guard(GLOBAL)

# Date of the release named by PROJECT_VERSION, in the two forms the metadata needs; set both anew with
# every version.
set(MCD_RELEASE_DATE "2026-12-15")
set(MCD_RELEASE_DATE_RFC2822 "Tue, 15 Dec 2026 12:00:00 +0000")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
add_subdirectory("${PROJECT_SOURCE_DIR}/packaging" "${PROJECT_BINARY_DIR}/packaging")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME merlicon-desk)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tidewright Software")
set(CPACK_PACKAGE_CONTACT "Tidewright Software <${MCD_AUTHOR_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MCD_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the linked libraries: certificates for the TLS connection to the service (without them every
# request fails), Qt's German texts for the window's standard dialogs, and xdg-open for addresses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check own executables at VirusTotal, report false positives")
# Plain paragraphs: CPack puts the summary first and indents the lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Merlicon-Desk is a desktop program with a command line beside it for software
authors whose own executables are flagged by antivirus engines. It looks up
files by SHA-256 with the VirusTotal public API v3, asks for a reanalysis,
uploads an unknown file only after the user confirmed it and shows every
engine's verdict. For each detection it prepares a false-positive report for
the vendor; it never sends anything itself.

Requests are paced to the public API's limits and counted per day, duplicate
files are merged and answers cached, and folder runs resume after a stop.
The user interface is German. A personal VirusTotal API key is needed.")

include(CPack)
