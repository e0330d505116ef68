// A scene-file writer on a temporary file, with the bytes written so far.
#pragma once

#include <sceneapi/tavScene_api_file.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

class SceneFile {
public:
    explicit SceneFile(bool binary_arrays = false) : file_(std::tmpfile()) {
        if (!file_) throw std::runtime_error("tmpfile failed");
        writer_.reset(new tavScene_api_file(file_, binary_arrays));
    }
    ~SceneFile() {
        writer_.reset();
        std::fclose(file_);
    }

    tavScene_api_file& operator*() { return *writer_; }
    tavScene_api_file* operator->() { return writer_.get(); }

    // Everything written to the file so far.
    std::string bytes() {
        std::fflush(file_);
        const long end = std::ftell(file_);
        std::string out(static_cast<size_t>(end), '\0');
        std::rewind(file_);
        const size_t got = std::fread(&out[0], 1, out.size(), file_);
        out.resize(got);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    // What was written since the last call of mark() (or since the start).
    std::string fresh() { return bytes().substr(mark_); }
    void mark() { mark_ = bytes().size(); }

    void destroy_writer() { writer_.reset(); }

private:
    FILE* file_;
    std::unique_ptr<tavScene_api_file> writer_;
    size_t mark_ = 0;
};

// Byte strings with embedded zero bytes.
inline std::string bytes_of(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }
