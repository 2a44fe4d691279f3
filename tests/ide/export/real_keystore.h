#pragma once
// A signing keystore made by the real keytool, for the release builds' signing check.
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace exporttest {

// Makes `keystore` (and its folder) holding a key `alias`, store and key under `password`; false when keytool failed.
inline bool makeKeystore(const std::filesystem::path& keystore, const std::string& password, const std::string& alias) {
    std::filesystem::create_directories(keystore.parent_path());
    testsupport::ProcessOptions options;
    options.env = {{"KS_PASS", password}, {"LC_ALL", "C.UTF-8"}};
    return testsupport::runProcess(
               {"keytool", "-genkeypair", "-keystore", keystore.string(), "-alias", alias, "-keyalg", "RSA", "-keysize",
                "2048", "-validity", "30", "-storepass:env", "KS_PASS", "-keypass:env", "KS_PASS", "-dname", "CN=Test"},
               options)
               .exitCode == 0;
}

// Copies a keystore made once per test process for these values (keytool takes seconds) to `keystore`; false when it
// could not be made.
inline bool copyKeystore(const std::filesystem::path& keystore, const std::string& password, const std::string& alias) {
    const std::filesystem::path made =
        std::filesystem::path(testsupport::privateTempFolder()) /
        ("keystore-" + alias + "-" + std::to_string(std::hash<std::string>()(password)) + ".jks");
    if (!std::filesystem::exists(made) && !makeKeystore(made, password, alias)) return false;
    std::filesystem::create_directories(keystore.parent_path());
    return std::filesystem::copy_file(made, keystore, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace exporttest
