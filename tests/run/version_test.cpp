// The version the messages show, and the places outside the program that name it too.
#include <gtest/gtest.h>

#include <string>

#include "env/version.h"
#include "tests/support/temp_dir.h"

namespace {

// The manual page's title line is written by hand: it must follow the project version.
TEST(Version, TheManualPageNamesTheMessagesVersion) {
  const std::string page = testing_support::ReadFile(QUARVO_SOURCE_DIR "/man/quarvo.1");
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_NE(title.find("\"Quarvo " QUARVO_VERSION "\""), std::string::npos) << title;
}

}  // namespace
