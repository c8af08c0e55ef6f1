// The editor's frame: taking over the screen and giving it back, loading and saving
// the description file, and the key loop.
#pragma once

#include <cstdint>

#include "env/short_text.h"

namespace editor {

inline constexpr const char* kScreenSaveFile = "old.scr";

// The frame's state, set again at every call of the editor.
struct FrameState {
  int saveCellCount = 0;  // the BIOS's rows x columns
  int savedX = 1, savedY = 1;
  ShortText editFile;
  bool screenSaved = false;  // "old.scr" was created by this call, so it is ours to delete
};

FrameState& Frame();

// The steps of OpenEditor (editor.h), each usable on its own.
void EnterEditorScreen();  // from the BIOS data to the parked cursor, "old.scr" written
void LeaveEditorScreen();  // from the text attribute reset to the cursor back in place
void SaveScreen();     // the grid to "old.scr"; failures are ignored
void RestoreScreen();  // "old.scr" back to the grid, then deleted; failures are ignored
void LoadText();       // editFile into the buffer
void SaveText();       // the buffer to editFile, lines ended by CR LF
// Runs the opening step and the key loop until a key that leaves the editor.
void EditLoop();
// The key table: acts on one key (scan is the scan code when key is 0). Returns true
// for the keys that leave the editor (Esc, Ctrl-C, Ctrl-Q, Ctrl-Z).
bool ActOnKey(std::uint8_t key, std::uint8_t scan = 0);
void BlinkCursor();
void WaitTick();

}  // namespace editor
