// Frames encoded and parsed per second; the I/O message set sends 10-byte payloads, and the
// worst case escapes every payload byte.
#include <benchmark/benchmark.h>

#include <vector>

#include "stp_frame_if.h"

// Kind 0 fills the payload with an ordinary byte, any other kind with the frame start mark, which
// has to be escaped wherever it stands in a payload.
static std::vector<u8_t> payload_of(int kind) {
    return std::vector<u8_t>(10, kind == 0 ? 0x11 : STP_START);
}

static void BM_StpEncode(benchmark::State& state) {
    const std::vector<u8_t> payload = payload_of(static_cast<int>(state.range(0)));
    u8_t out[STP_FRAME_BUF_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(stp_frame_encode_stuffed(0, payload, out));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StpEncode)->Arg(0)->Arg(1);

static void BM_StpParse(benchmark::State& state) {
    const std::vector<u8_t> payload = payload_of(static_cast<int>(state.range(0)));
    u8_t wire[STP_FRAME_BUF_SIZE];
    const int length = stp_frame_encode_stuffed(0, payload, wire);
    // The receiver state lives across iterations, so the same frame arrives back to back as on a
    // continuous line.
    T_stp_rx rx;
    stp_rx_reset(&rx);
    for (auto _ : state) {
        for (int i = 0; i < length; i++) {
            // The span stays empty until the byte that completes a frame.
            std::span<u8_t> frame = stp_rx_byte(&rx, wire[i]);
            if (!frame.empty()) {
                T_stp_frame f;
                // Unstuffing works in place and returns the shorter length, so the span is cut to
                // it before the check.
                benchmark::DoNotOptimize(
                    stp_frame_check(frame.first(static_cast<size_t>(stp_unstuff(frame))), &f));
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Counts stuffed line bytes, escapes included, not payload bytes.
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_StpParse)->Arg(0)->Arg(1);

// One link round's worth: fill the transmit ring with 10-byte messages and take them out.
static void BM_StpRingRound(benchmark::State& state) {
    u8_t wire[STP_FRAME_BUF_SIZE];
    const int length = stp_frame_encode_stuffed(0, payload_of(static_cast<int>(state.range(0))), wire);
    T_stp_ring ring;
    stp_ring_reset(&ring);
    u8_t out[STP_FRAME_BUF_SIZE];
    int64_t frames = 0;
    for (auto _ : state) {
        // A put is refused once the record no longer fits, which ends the filling.
        while (stp_ring_put(&ring, {wire, static_cast<size_t>(length)}) == e_err_ok) {
            frames++;
        }
        // Draining to empty lets the next iteration fill a whole ring again; otherwise its first
        // put would fail.
        while (stp_ring_take(&ring, out) > 0) {
        }
    }
    state.SetItemsProcessed(frames);
    state.counters["frames_per_ring"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StpRingRound)->Arg(0)->Arg(1);
