// What showing the screen costs: a terminal frame after a one-line console message
// (a diff of the whole grid), a full-screen redraw, and the plain transcript.
#include <benchmark/benchmark.h>

#include <string>

#include "env/console.h"
#include "env/screen.h"
#include "env/terminal_view.h"
#include "env/transcript.h"

namespace {

void BM_FlowFrameAfterOneLine(benchmark::State& state) {
  bios::TerminalView view;
  bios::ScreenMemory grid;
  grid.fill(bios::Cell{});
  std::string out;
  int n = 0;
  for (auto _ : state) {
    const std::string line = "Processing FILE" + std::to_string(n++ % 1000) + ".ZIP  Description successfully installed!";
    for (std::size_t i = 0; i < line.size(); ++i) grid[12 * bios::kColumns + i].ch = static_cast<std::uint8_t>(line[i]);
    out.clear();
    view.Render(grid, 13, 0, true, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FlowFrameAfterOneLine);

void BM_FullScreenRedraw(benchmark::State& state) {
  bios::TerminalView view;
  bios::ScreenMemory grid;
  for (int i = 0; i < bios::kCells; ++i) grid[i] = bios::Cell{static_cast<std::uint8_t>('A' + i % 26), 0x0B};
  std::string out;
  view.BeginFullScreen(out);
  for (auto _ : state) {
    view.Invalidate();
    out.clear();
    view.Render(grid, 25, 0, true, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_FullScreenRedraw);

void BM_TranscriptLines(benchmark::State& state) {
  std::string sink;
  con::CaptureTranscript(&sink);
  for (auto _ : state) {
    con::WriteLn("Processing DEMO.ZIP  Description successfully installed!");
    if (sink.size() > (1u << 20)) sink.clear();
  }
  con::CaptureTranscript(nullptr);
}
BENCHMARK(BM_TranscriptLines);

}  // namespace
