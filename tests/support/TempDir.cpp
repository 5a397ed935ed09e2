/*
 * Creates a uniquely named directory under the system temp path on construction and deletes it
 * with its contents on destruction. file() builds paths inside it, creates their parent folders
 * and returns them as UTF-8 strings.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <random>
#include <system_error>
#if defined(_WIN32)
 #include <process.h>
 #define getpid _getpid
#else
 #include <unistd.h>
#endif

namespace
{
// Paths are UTF-8 strings here; Windows' narrow paths would use the ANSI code page instead.
std::string toUtf8 (const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string (text.begin(), text.end());
}
} // namespace

TempDir::TempDir()
{
    static std::atomic<int> counter { 0 };
    std::random_device seed;
    root = std::filesystem::temp_directory_path()
         / ("tansy-test-" + std::to_string (::getpid()) + "-" + std::to_string (counter++) + "-" + std::to_string (seed()));
    std::filesystem::create_directories (root);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
}

std::string TempDir::file (const std::string& relativePath) const
{
    // The relative path is read as UTF-8 through u8string, matching toUtf8 on the way out.
    auto full = root / std::filesystem::path (std::u8string (relativePath.begin(), relativePath.end()));
    full.make_preferred();
    std::filesystem::create_directories (full.parent_path());
    return toUtf8 (full);
}
