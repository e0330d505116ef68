// Started by the renderer-start tests in place of the renderer: proves that it
// ran, with how many arguments, by writing a file named by SCENEAPI_PROOF_FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// How many of the standard streams are the null device (POSIX only).
static int null_streams() {
#ifdef _WIN32
    return -1;
#else
    struct stat null_dev {};
    if (stat("/dev/null", &null_dev) != 0) return -1;
    int count = 0;
    for (int fd = 0; fd < 3; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_dev.st_rdev) ++count;
    }
    return count;
#endif
}

int main(int argc, char**) {
    const char* proof = std::getenv("SCENEAPI_PROOF_FILE");
    if (!proof) return 1;
    std::string partial = std::string(proof) + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "argc=%d pid=%ld null_streams=%d\n", argc, static_cast<long>(getpid()), null_streams());
    std::fclose(f);
    // Whole or not there at all for the test that polls for it.
    return std::rename(partial.c_str(), proof) == 0 ? 0 : 1;
}
