# What the native build and the MinGW cross build of tests/windows/project must agree on: the warning
# flags, the build settings compiled into the core and the core files that the cross build compiles.
# Both builds include this file, so neither keeps a copy of its own.

# Warnings of every target, native or cross-compiled (hardening and sanitizers are the native build's).
set(MCD_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
                      -Wold-style-cast -Woverloaded-virtual)
set(MCD_WARNING_DEFINITIONS _GLIBCXX_ASSERTIONS)

# The core files that need nothing beyond the standard library, the platform layer and the header-only
# libraries (nlohmann-json, spdlog and fmt): configuration, settings, installation identity, the key in
# the secret store, JSON files, text and path helpers, the log files, the executable walk and the discovery
# of installed applications.
# Paths relative to src/core. The cross build compiles exactly these; everything else needs a library
# without a MinGW build here (OpenSSL, utf8proc, PCRE2, curl, gumbo, uriparser, simdjson).
set(MCD_PORTABLE_CORE_SOURCES
    setup/config.cpp
    setup/install_identity.cpp
    setup/install_identity_uuid.cpp
    setup/key_store.cpp
    setup/settings.cpp
    folder_workflow/discovery.cpp
    folder_workflow/windows_applications.cpp
    support/damaged_file.cpp
    support/json_file.cpp
    support/logging.cpp
    support/paths.cpp
    support/storage_error.cpp
    support/text.cpp)

# The absolute paths of the portable core files below `source_root`.
function(mcd_portable_core_sources out source_root)
  set(_files "")
  foreach(_file IN LISTS MCD_PORTABLE_CORE_SOURCES)
    list(APPEND _files "${source_root}/src/core/${_file}")
  endforeach()
  set(${out} "${_files}" PARENT_SCOPE)
endfunction()

# The addresses and the contact that are build settings (MCD_VT_API_BASE ... MCD_WEBSITE_URL), handed to
# `target`'s sources as the *_DEFAULT definitions that core/setup/config.cpp reads.
function(mcd_core_build_settings target)
  target_compile_definitions(
    ${target}
    PRIVATE MCD_VT_API_BASE_DEFAULT="${MCD_VT_API_BASE}" MCD_VT_REPORT_BASE_DEFAULT="${MCD_VT_REPORT_BASE}"
            MCD_VT_CONTRIBUTORS_URL_DEFAULT="${MCD_VT_CONTRIBUTORS_URL}"
            MCD_AUTHOR_EMAIL_DEFAULT="${MCD_AUTHOR_EMAIL}" MCD_WEBSITE_URL_DEFAULT="${MCD_WEBSITE_URL}")
endfunction()
