// Started by the renderer-start tests in place of the renderer: proves that it
// ran, with how many arguments, by writing a file named by SCENEAPI_PROOF_FILE.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

int main(int argc, char**) {
    const char* proof = std::getenv("SCENEAPI_PROOF_FILE");
    if (!proof) return 1;
    std::string partial = std::string(proof) + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "argc=%d pid=%ld\n", argc, static_cast<long>(getpid()));
    std::fclose(f);
    // Whole or not there at all for the test that polls for it.
    return std::rename(partial.c_str(), proof) == 0 ? 0 : 1;
}
