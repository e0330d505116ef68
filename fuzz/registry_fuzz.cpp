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

void check(const tav::regfile::Value* v) {
    if (!v) return;
    if (v->type == tav::regfile::type_dword && v->data.size() != 4) std::abort();
    if (v->type == tav::regfile::type_sz) {
        std::size_t n = v->data.size();
        if (n < 2 || n % 2 != 0 || v->data[n - 1] != 0 || v->data[n - 2] != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryFile reg = RegistryFile::parse(data, size);
    const std::u32string keys[] = {U"", U"SOFTWARE\\Tavrin", U"SOFTWARE\\Tavrin\\", U"SOFTWARE\\Tavrin\\Quorvex 8",
                                   U"software\\tavrin\\quorvex 8\\"};
    const std::u32string names[] = {U"", U"QuorvexActivePath", U"QuorvexVersion", U"BinName", U"BinFolder",
                                    U"ResourceFolder", U"LiveLinkPort", U"LiveLinkMaxPort", U"Name"};
    for (Root root : {Root::current_user, Root::local_machine}) {
        for (const auto& key : keys) {
            bool has = reg.has_key(root, key);
            for (const auto& name : names) {
                const tav::regfile::Value* v = reg.find_value(root, key, name);
                if (v && !has) std::abort();  // a value only ever lives in a key
                check(v);
            }
        }
    }
    std::u32string sub(size / 4, U'\0'), joined;
    if (!sub.empty()) std::memcpy(&sub[0], data, sub.size() * 4);
    RegistryFile::join(U"SOFTWARE", sub, joined);
    return 0;
}
