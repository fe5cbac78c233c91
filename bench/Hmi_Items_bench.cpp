// Cost of resolving identifiers: every page, request and portal cycle does it per item.
#include <benchmark/benchmark.h>

#include "Hmi_Item_tables.h"
#include "Hmi_if.h"

static void BM_Hmi_Items_get_item_all(benchmark::State& state) {
    for (auto _ : state) {
        for (u16_t i = 0; i < c_Hmi_item_rows; ++i) {
            T_Hmi_item item;
            benchmark::DoNotOptimize(Hmi_Items_get_item(c_Hmi_item[i].id, &item));
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * c_Hmi_item_rows);
}
BENCHMARK(BM_Hmi_Items_get_item_all);
