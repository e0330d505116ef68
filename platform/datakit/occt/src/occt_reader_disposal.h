// Frees STEP readers off the reading thread.
#pragma once

#include <STEPCAFControl_Reader.hxx>

#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <system_error>
#include <thread>

namespace dtk_occt {

// A STEP reader holds the whole file's entities and their transfer results;
// freeing them takes a noticeable part of the read and nothing waits for it,
// so it happens on a thread of its own. Only the reader's own data goes: the
// document shares nothing with it but shapes, whose counts are atomic.
class ReaderDisposal {
public:
    ~ReaderDisposal() { wait(); }
    void later(std::unique_ptr<STEPCAFControl_Reader> reader) {
        wait();
        STEPCAFControl_Reader* r = reader.release();
        try {
            thread_ = std::thread([r] {
                delete r;
#if defined(__GLIBC__)
                // The allocator keeps what the reader freed; meshing on other threads
                // cannot reuse it, so it goes back to the system before the peak.
                malloc_trim(0);
#endif
            });
        } catch (const std::system_error&) {
            delete r;
        }
    }
    // STEP translators share state: the next read starts after the last disposal.
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// The process's one disposal: STEP reads wait for it before they start.
ReaderDisposal& readerDisposal();

}  // namespace dtk_occt
