#include "sceneapi/LightFileFactory.h"

#include "os/os.h"
#include "sceneapi/helpers.h"
#include "sceneapi/tavScene_api_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tav {

namespace {

// The scene takes the standard output as it is now; the process's own
// standard output is sent to the standard error stream from then on.
// Nothing is flushed first: what the process printed and had not yet
// written goes where its standard output goes from now on, never in front of
// the scene.
FILE* take_standard_output() {
    const int out = os::descriptor_of(stdout);
    const int copy = os::duplicate_descriptor(out);
    if (copy < 0) return nullptr;
    FILE* stream = os::open_descriptor(copy, "wb");
    if (stream == nullptr) {
        // Without a stream for the scene the process keeps its standard output.
        os::close_descriptor(copy);
        return nullptr;
    }
    os::redirect_descriptor(os::descriptor_of(stderr), out);
    os::set_binary_mode(os::descriptor_of(stream));
    return stream;
}

}  // namespace

LightFileFactory::LightFileFactory(const std::string& path) {
    file = path == "-" ? take_standard_output() : open_file_utf8(path, "wb+");
    if (file == nullptr) {
        std::perror("opening file");
        throw std::runtime_error("could not open file: \"" + path + "\"");
    }
    file = os::remember_write_errors(file, &write_error);
    try {
        writer = new tavScene_api_file(file, true);
    } catch (...) {
        std::fclose(file);
        file = nullptr;
        throw;
    }
}

LightFileFactory::~LightFileFactory() {
    try {
        release();
    } catch (...) {
        // A destructor reports, never throws.
    }
}

tavScene_api* LightFileFactory::get_api() { return writer; }

void LightFileFactory::attach(tavSceneapi_oo*) { write_file_header(); }

void LightFileFactory::detach() {
    // The cause goes with the text: the user sees it, not the standard error stream.
    if (!release()) throw std::runtime_error(std::string("could not close file: ") + std::strerror(errno));
}

void LightFileFactory::write_file_header() {
    scene_printf(writer, "//---tavrin:dal:7---\n");
    scene_printf(writer, "//---import:dal:1---\n");
    scene_printf(writer, "//---id:1---\n");
    scene_printf(writer, "// This is a Quorvex scene file\n\n");
}

bool LightFileFactory::release() {
    delete writer;
    writer = nullptr;
    if (file == nullptr) return true;
    // A write that failed in an earlier flush (anyone's fflush(NULL) will do)
    // leaves nothing for the close to fail on: the stream's error flag tells.
    const bool lost_writes = std::ferror(file) != 0;
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed == 0 && !lost_writes) return true;
    if (closed == 0) errno = write_error != 0 ? write_error : EIO;
    const int cause = errno;  // perror may change it; detach tells it to the user
    std::perror("closing file");
    errno = cause;
    return false;
}

}  // namespace tav
