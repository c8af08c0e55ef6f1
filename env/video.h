// The video switches that change what the screen shows: the text mode that clears it,
// the editor's full-screen mode, and showing pending changes. The console does them,
// as it decides what reaches the terminal (the grid itself is env/screen.h).
#pragma once

namespace bios {

void SetVideoMode3();  // clears the grid (attr 0x07), cursor home

// The editor's full-screen mode: the terminal's alternate screen, the grid drawn
// at the top left. Console output outside it flows as ordinary terminal output.
void BeginFullScreen();
void EndFullScreen();

// Shows pending grid changes on the terminal now (no-op when not a terminal).
void Present();

}  // namespace bios
