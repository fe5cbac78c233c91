#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "webgui.h"

namespace fs = std::filesystem;

static void discard(FCGX_Stream* s, int) {
    s->wrNext = static_cast<unsigned char*>(s->data);
}

static int key_renderer(const c8_t*, void*) {
    FCGX_PutS("7.35", cgx_request.out);
    return 0;
}

// A page-sized template (about 40 kB, 400 placeholders) rendered into a stream that drops
// what it gets: the engine's share of a page request, which runs under the global lock.
static void BM_parse_template_page(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("wui_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "page.htm");
        for (int i = 0; i < 400; i++) {
            f << "<tr class=\"row\"><td>{#item.name#}</td><td id=\"{#item.value.id#}\">"
                 "<span>................................</span></td></tr>\n";
        }
    }
    wui_set_template_dir(dir.c_str());
    static unsigned char buffer[4096];
    FCGX_Stream out{};
    out.wrNext = buffer;
    out.stop = buffer + sizeof buffer;
    out.emptyBuffProc = discard;
    out.data = buffer;
    cgx_request.out = &out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_template("page", key_renderer, nullptr));
    }
    cgx_request.out = nullptr;
    wui_set_template_dir(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_parse_template_page);
