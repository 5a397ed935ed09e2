#pragma once

#include <filesystem>
#include <string>

// A fresh directory for one test's files, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    // The full path of a file in the directory (as a UTF-8 string); subfolders are created.
    std::string file (const std::string& relativePath) const;
    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};
