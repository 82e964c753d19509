// How the key decoder's cost grows with the size of a paste handed over in one read: the
// figure per byte of a 1 MiB paste beside the same figure for 64 KiB, the anchor, in the same
// run. A decoder that costs its input's length gives the same time per byte for both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

// A column of amounts as a paste holds them, one line end each.
std::string pastedColumn(size_t bytes) {
  const std::string line = "-1234.56\r";
  std::string paste;
  while (paste.size() + line.size() <= bytes) paste += line;
  return paste;
}

void decodePaste(benchmark::State& state) {
  const std::string paste = pastedColumn(static_cast<size_t>(state.range(0)));
  size_t keys = 0;
  for (auto _ : state) {
    tw::KeyDecoder decoder(std::vector<tw::KeyString>{});
    decoder.feed(reinterpret_cast<const uint8_t*>(paste.data()), paste.size());
    while (auto key = decoder.next()) ++keys;
    benchmark::DoNotOptimize(keys);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * paste.size()));
}
BENCHMARK(decodePaste)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
