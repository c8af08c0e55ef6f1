// The editor in the real binary: quarvo with /E on a zip archive, run in a
// pseudo-terminal whose output libvterm turns back into cells.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>

#include "../support/pty_screen.h"
#include "../support/run_binary.h"
#include "../support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinPath;
using testing_support::PtyScreen;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;

// DEMO.ZIP with a FILE_ID.DIZ and enough other bytes to pass the size floor.
void MakeDemoZip(const fs::path& dir) {
  const auto made = RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import zipfile\n"
       "z = zipfile.ZipFile('DEMO.ZIP', 'w')\n"
       "z.writestr('FILE_ID.DIZ', 'Cool Utility 2\\r\\nDoes things\\r\\n')\n"
       "z.writestr('PAD.BIN', bytes(range(256)) * 20)\n"
       "z.close()\n"},
      dir);
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

fs::path ListIn(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "descript.ion") return entry.path();
  }
  return {};
}

bool EditorShown(const testing_support::VtScreen& vt) { return vt.Row(0).find("Max length -> |") != std::string::npos; }

PtyScreen::Options In(const fs::path& dir, int rows = 25, int columns = 80) {
  PtyScreen::Options o;
  o.cwd = dir;
  o.rows = rows;
  o.columns = columns;
  o.deadline_ms = 30000;
  return o;
}

TEST(EditorTerminal, EditWrapSaveAndTheTerminalComesBack) {
  TempDir dir;
  MakeDemoZip(dir.path());
  PtyScreen pty("/bin/sh", {"-c", "echo 'typed before quarvo'; exec " + BinPath("quarvo") + " '*.zip' /E"},
                In(dir.path(), 30, 100));  // a larger terminal: the grid at its top left
  ASSERT_TRUE(pty.started());
  // The cursor is hidden in a write of its own, which may reach the terminal after the
  // editor's first frame: wait for both.
  ASSERT_TRUE(pty.WaitUntil(
      [](const testing_support::VtScreen& vt) { return EditorShown(vt) && !vt.CursorVisible(); }));
  ASSERT_TRUE(pty.WaitForRawMode());

  // The layout as the terminal shows it.
  const auto& vt = pty.screen();
  EXPECT_TRUE(vt.AltScreen());
  EXPECT_EQ(vt.Row(0), " Quarvo v1.02                 Max length -> |");
  EXPECT_EQ(vt.At(0, 1).fg, 0);
  EXPECT_EQ(vt.At(0, 1).bg, 7);
  EXPECT_EQ(vt.At(0, 79).bg, 7);
  EXPECT_EQ(vt.Row(1), "Cool Utility 2");
  EXPECT_EQ(vt.Row(2), "Does things");
  EXPECT_EQ(vt.At(1, 0).fg, 11);
  EXPECT_EQ(vt.Row(3), std::string(80, 'X'));
  EXPECT_EQ(vt.At(3, 0).fg, 1);
  EXPECT_TRUE(vt.Row(24).empty());
  EXPECT_TRUE(vt.Row(25).empty());
  EXPECT_TRUE(vt.Row(3).size() == 80);
  EXPECT_FALSE(vt.CursorVisible());  // the hardware cursor is parked; the editor shows its own mark

  // Typing at the end of the first line, with a letter that code page 437 holds, until
  // the line wraps into the next.
  pty.Send("\x1b[F");
  pty.Send(" and \xC3\xA9 more words to push this line past the eightieth column, so it wraps");
  ASSERT_TRUE(pty.WaitForText("it wraps Does things"));
  EXPECT_EQ(vt.Row(1), "Cool Utility 2 and \xC3\xA9 more words to push this line past the eightieth column, so");
  EXPECT_EQ(vt.Row(2), "it wraps Does things");

  const int bellsBefore = vt.Bells();
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForText("Do you want to save? (Y/n)"));
  ASSERT_TRUE(pty.WaitForRawMode());
  EXPECT_EQ(vt.Bells(), bellsBefore + 1);  // the question rings the bell once
  EXPECT_EQ(vt.At(0, 1).fg, 14);
  EXPECT_EQ(vt.At(0, 1).bg, 4);
  pty.Send("Y");
  ASSERT_EQ(pty.WaitExit(), 0);

  // The user's terminal is back, with the run's own lines after what stood before.
  EXPECT_FALSE(vt.AltScreen());
  EXPECT_TRUE(vt.Contains("typed before quarvo"));
  EXPECT_TRUE(vt.Contains("Description successfully installed!"));
  EXPECT_FALSE(vt.Contains("Max length -> |"));
  EXPECT_FALSE(vt.Contains("XXXXXXXX"));

  EXPECT_FALSE(fs::exists(dir.path() / "old.scr"));
  const fs::path list = ListIn(dir.path());
  ASSERT_FALSE(list.empty());
  const std::string line = ReadFile(list);
  const std::string entry =
      "demo.zip Cool Utility 2 and \x82 more words to push this l@nine past the eightieth column, so"
      "@nit wraps Does things";
  EXPECT_EQ(line.substr(0, entry.size()), entry);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

// On a terminal smaller than 80 x 25 the editor shows what fits; a resize redraws.
TEST(EditorTerminal, SmallTerminalThenResize) {
  TempDir dir;
  MakeDemoZip(dir.path());
  PtyScreen pty(BinPath("quarvo"), {"*.zip", "/E"}, In(dir.path(), 20, 40));
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.WaitForText("Quarvo v1.02"));
  ASSERT_TRUE(pty.WaitForRawMode());
  ASSERT_TRUE(pty.WaitForText("Does things"));
  const auto& vt = pty.screen();
  EXPECT_EQ(vt.Row(0), " Quarvo v1.02                 Max length");  // cut at column 40
  EXPECT_EQ(vt.Row(1), "Cool Utility 2");
  EXPECT_EQ(vt.Row(19), std::string(40, 'X'));

  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitUntil(EditorShown));
  pty.Send("!");
  ASSERT_TRUE(pty.WaitForText("!Cool Utility 2"));
  EXPECT_EQ(vt.Row(3), std::string(80, 'X'));
  EXPECT_TRUE(vt.Row(24).empty());

  pty.Send("\x03");  // Ctrl-C leaves the editor without saving
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_FALSE(vt.AltScreen());
  const std::string line = ReadFile(ListIn(dir.path()));
  EXPECT_EQ(line.substr(0, 36), "demo.zip Cool Utility 2@nDoes things");
  EXPECT_FALSE(fs::exists(dir.path() / "old.scr"));
}

// An "old.scr" planted as a link to another file in the current directory: the editor
// runs without the save and the file it points to stays as it was.
TEST(EditorTerminal, ALinkedOldScrIsNotWrittenThrough) {
  TempDir dir, elsewhere;
  MakeDemoZip(dir.path());
  const fs::path victim = elsewhere.path() / "victim";
  const std::string kept(4000, 'v');  // the size of a screen save
  testing_support::WriteFile(victim, kept);
  fs::create_symlink(victim, dir.path() / "old.scr");
  PtyScreen pty(BinPath("quarvo"), {"*.zip", "/E"}, In(dir.path()));
  ASSERT_TRUE(pty.WaitUntil(EditorShown));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\x03");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(pty.screen().Contains("Description successfully installed!"));
  EXPECT_EQ(ReadFile(victim), kept);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "old.scr"));
}

// A break while the editor is open on a module's new description comes after the
// module's old entry was marked to go and before the new one is in: the run ends with
// the removal done, and no scratch list is left beside the list.
TEST(EditorTerminal, BreakBetweenRemovalAndInstallationCompletesTheRemoval) {
  TempDir dir;
  std::string mod = "Deep Blue";
  mod.resize(1080, '\0');
  mod += "M.K." + std::string(1200, '\x55');
  testing_support::WriteFile(dir.path() / "song.mod", mod);
  testing_support::WriteFile(dir.path() / "descript.ion", "a.zip Other file\r\nsong.mod Old entry @d7\r\n");
  PtyScreen pty(BinPath("quarvo"), {"song.mod", "/O:Y", "/E"}, In(dir.path()));
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.WaitUntil(EditorShown));
  ASSERT_TRUE(pty.WaitForRawMode());
  // While a person edits, the list is as it was and its lock is free for other runs.
  EXPECT_EQ(ReadFile(dir.path() / "descript.ion"), "a.zip Other file\r\nsong.mod Old entry @d7\r\n");
  const int lock = ::open((dir.path() / ".descript.ion.lock").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  EXPECT_EQ(::fcntl(lock, F_OFD_SETLK, &fl), 0);
  ::close(lock);

  pty.Signal(SIGINT);
  EXPECT_EQ(pty.WaitExit(), 255);
  EXPECT_EQ(ReadFile(dir.path() / "descript.ion"), "a.zip Other file\r\n");
  std::set<std::string> ours;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') ours.insert(name);
  }
  EXPECT_EQ(ours, std::set<std::string>{".descript.ion.lock"});
}

}  // namespace
