// The edit buffer at its limit: one key on a 16383-byte text (with the redraw the key
// loop does), and the LF removal of loading on the texts where it works hardest.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/edit_buffer.h"
#include "editor/editor_frame.h"
#include "env/keyboard.h"

namespace {

// One paragraph of 79-character lines of words, 16320 bytes in all: a byte typed into
// its first line carries a word down through every line after it.
std::string Paragraph() {
  std::string line;
  for (int i = 0; i < 16; ++i) line += i == 0 ? "word" : " word";
  std::string s;
  for (int i = 0; i < 204; ++i) s += i == 0 ? line : "\r" + line;
  return s;
}

// Typing at the top of a long paragraph: each key re-wraps the whole paragraph below.
void BM_TypeAtTopOfParagraph(benchmark::State& state) {
  bios::UseScriptedKeys({});
  const std::string text = Paragraph();
  for (auto _ : state) {
    state.PauseTiming();
    editor::SetText(text);
    editor::Redraw();
    state.ResumeTiming();
    editor::ActOnKey('x');
    editor::ActOnKey('x');
    editor::ActOnKey('x');
    editor::Redraw();
  }
}
BENCHMARK(BM_TypeAtTopOfParagraph);

// A page down through a full text, trimming each line left.
void BM_PageDown(benchmark::State& state) {
  bios::UseScriptedKeys({});
  const std::string text = Paragraph();
  editor::SetText(text);
  for (auto _ : state) {
    editor::Text().cursor = 0;
    editor::Redraw();
    editor::ActOnKey(0, bios::kScanPgDn);
    editor::Redraw();
  }
}
BENCHMARK(BM_PageDown);

// Typing into a 16383-byte line without spaces: the bytes before the cursor go at once.
void BM_TypeIntoUnbreakableLine(benchmark::State& state) {
  bios::UseScriptedKeys({});
  const std::string text(16382, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    editor::SetText(text);
    editor::Text().cursor = 16382;
    editor::Redraw();
    state.ResumeTiming();
    editor::ActOnKey('y');
  }
}
BENCHMARK(BM_TypeIntoUnbreakableLine);

// Loading: LF removal on 16383 bytes of "a\n" (LFs without CRs) and of "a b\r\n".
void BM_RemoveLineFeeds(benchmark::State& state) {
  std::string text;
  const std::string unit = state.range(0) == 0 ? "a\n" : "word word\r\n";
  while (text.size() < 16383) text += unit;
  text.resize(16383);
  for (auto _ : state) {
    editor::SetText(text);
    editor::RemoveLineFeeds();
  }
}
BENCHMARK(BM_RemoveLineFeeds)->Arg(0)->Arg(1);

}  // namespace
