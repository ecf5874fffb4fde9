// A folder of the test process's own under the temporary folder, for tests
// that write files: two runs of a suite at once on one machine (two
// checkouts, two CI jobs) never meet in it.  Made on first use, removed with
// everything in it when the process ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace hosttest {

inline const std::filesystem::path &process_folder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            namespace fs = std::filesystem;
#if defined(_WIN32)
            const long pid = _getpid();
#else
            const long pid = static_cast<long>(getpid());
#endif
            const fs::path base(testing::TempDir());
            // Only a live process has this pid; a later number passes over
            // the folder of an earlier one that was left behind.
            for (int attempt = 0; attempt < 1000; ++attempt) {
                const fs::path candidate =
                    base / ("morvane-test-" + std::to_string(pid) + "-" + std::to_string(attempt));
                std::error_code error;
                if (fs::create_directory(candidate, error)) {
                    path = candidate;
                    return;
                }
                if (error) throw std::runtime_error("cannot make " + candidate.string() + ": " + error.message());
            }
            throw std::runtime_error("no free folder name under " + base.string());
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace hosttest
