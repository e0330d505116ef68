// Arbitrary bytes as a registry export file: the reader must never crash, and
// whatever it answers must have the form of its type.
#include "reg_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using tav::regfile::RegistryFile;
using tav::regfile::Root;

namespace {

// The hex forms give any type any bytes ("hex(4):" with none is a DWORD of
// no bytes), and the consumer checks the size against its room; so the form
// of a value is not checked here, only what holds for every value: its size
// fits the consumer's 32 bits, and keys and names compare without case.
void check(const tav::regfile::Value* v, const tav::regfile::Value* folded) {
    if (v != folded) std::abort();
    if (v && v->data.size() > UINT32_MAX) std::abort();
}

std::u32string upper(std::u32string s) {
    for (auto& c : s) {
        if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryFile reg = RegistryFile::parse(data, size);
    const std::u32string keys[] = {U"", U"SOFTWARE\\Tavrin", U"SOFTWARE\\Tavrin\\", U"SOFTWARE\\Tavrin\\Quorvex 8",
                                   U"software\\tavrin\\quorvex 8\\"};
    const std::u32string names[] = {U"",          U"QuorvexActivePath", U"QuorvexVersion", U"BinName",
                                    U"BinFolder", U"ResourceFolder",    U"LiveLinkPort",   U"LiveLinkMaxPort",
                                    U"Name"};
    for (Root root : {Root::current_user, Root::local_machine}) {
        for (const auto& key : keys) {
            bool has = reg.has_key(root, key);
            for (const auto& name : names) {
                const tav::regfile::Value* v = reg.find_value(root, key, name);
                if (v && !has) std::abort();  // a value only ever lives in a key
                check(v, reg.find_value(root, upper(key), upper(name)));
            }
        }
    }
    std::u32string sub(size / 4, U'\0'), joined;
    if (!sub.empty()) std::memcpy(&sub[0], data, sub.size() * 4);
    RegistryFile::join(U"SOFTWARE", sub, joined);
    return 0;
}
