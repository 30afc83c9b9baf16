// The screen part of a run: the screen the program draws on and the way its pieces reach the
// text resource file (Lorvant.dat) without depending on the installation.
#pragma once

#include <functional>
#include <string>

namespace lorvant {

struct Screen;  // screen/screen.h

// How the screen pieces reach the text resource file without depending on install.
struct TextResource {
  std::function<void()> Open;                   // OpenTextResourceFile
  std::function<std::string(double n)> Record;  // ReadTextRecord
};

struct ScreenPart {
  Screen* screen = nullptr;  // not owned
  TextResource texts;
};

}  // namespace lorvant
