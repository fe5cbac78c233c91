// Fuzz target for the multipart upload parser: the first input byte picks the piece size, so
// a body split at any point parses alike; data handed out never exceeds what came in, and a
// complete body hands out whole file parts only.
#include <cstdlib>
#include <string>

#include "wui_multipart.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

namespace {
struct T_collect : T_wui_multipart::T_sink {
    std::string data;
    bool file_begin(std::string_view) override {
        data.clear();
        return true;
    }
    bool file_data(const char* p, size_t n) override {
        data.append(p, n);
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 64;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    T_collect whole, split;
    T_wui_multipart a("XyZ", &whole), b("XyZ", &split);
    const bool ok_a = a.feed(body, length);
    bool ok_b = true;
    for (size_t i = 0; i < length && ok_b; i += piece) {
        ok_b = b.feed(body + i, length - i < piece ? length - i : piece);
    }
    require(ok_a == ok_b && a.complete() == b.complete() && whole.data == split.data);
    require(whole.data.size() <= length);
    if (a.complete()) {
        require(std::string(body, length).find(whole.data) != std::string::npos);
    }
    (void)T_wui_multipart::boundary_of(std::string(body, length));
    return 0;
}
