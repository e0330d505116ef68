// A fresh folder per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Gives a test its own new folder under the system's temporary directory and deletes the whole
// tree when the object is destroyed. Copying is disabled because two owners would both delete the
// same folder.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device seed;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("sceneapi-test-" + std::to_string(seed()));
            // Returns false when the name already exists, and the loop then draws another number;
            // other failures throw.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~ScratchDir() {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // UTF-8 text of a name inside the folder.
    std::string utf8(const std::string& name) const { return (path_ / std::filesystem::u8path(name)).u8string(); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / std::filesystem::u8path(name), std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
