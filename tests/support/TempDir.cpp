#include "tests/support/TempDir.h"

#include <atomic>
#include <random>
#include <system_error>
#include <unistd.h>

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
    const auto full = root / std::filesystem::path (relativePath);
    std::filesystem::create_directories (full.parent_path());
    return full.string();
}
