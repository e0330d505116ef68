// The factory that writes the scene into a file, or into the process's
// standard output, through the scene-file writer.
#pragma once

#include <sceneapi/LightFactory.h>

#include <cstdio>
#include <string>

class tavScene_api_file;

namespace tav {

class LightFileFactory : public LightFactory {
public:
    // path: UTF-8; the file is created or emptied. "-" is the standard output,
    // which the scene then keeps to itself: from here on the process's own
    // standard output goes to the standard error stream.
    // Throws std::runtime_error "could not open file: \"<path>\"".
    explicit LightFileFactory(const std::string& path);
    LightFileFactory(const LightFileFactory&) = delete;
    LightFileFactory& operator=(const LightFileFactory&) = delete;

    // Closes what detach did not; a failing close is reported, never thrown.
    ~LightFileFactory() override;
    tavScene_api* get_api() override;
    // Writes the file's four header lines.
    void attach(tavSceneapi_oo* wrapper) override;
    // Deletes the writer and closes the file; throws std::runtime_error
    // "could not close file: <cause>" when the close fails.
    void detach() override;

    void write_file_header();

private:
    // Answers false when the close failed (already reported on stderr).
    bool release();

    tavScene_api_file* writer = nullptr;
    FILE* file = nullptr;
    int write_error = 0;  // errno of the first write that failed, 0 when none or unknown
};

}  // namespace tav
