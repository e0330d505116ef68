// Per-process file names under TMPDIR for the OpenCASCADE tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string tempPath(const std::string& prefix, const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + std::to_string(getpid()) + "_" + name;
}
