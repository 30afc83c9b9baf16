/*
 * Splits text files into lines and copies the sample installation; reading goes through
 * ReadHostFile, so a missing file gives no lines.
 */
#include "support/sample_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/board_fixture.h"
#include "system/program_end.h"

namespace lorvant::testing {

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> FileLines(const std::string& path) {
  const std::string text = ReadHostFile(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\n" gives just "a": start reaches 3, the size, so no empty last line is added.
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // The mark makes an unfinished last line show in comparisons: "a\r\nb" gives "a", "b<no CR
      // LF>".
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void CopySampleInstall(const std::string& dir) {
  MakeFolders(dir);
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    // Overwriting lets a test reset these three files in a used folder; other files there stay.
    std::filesystem::copy_file(std::string(LORVANT_SOURCE_DIR) + "/install/sample/" + name,
                               dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace lorvant::testing
