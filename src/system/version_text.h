// What --version prints for each of the three programs, in the form of GNU tools: the name,
// the package and the version as the build gives it, then the copyright and the licence
// (LICENSE, /usr/share/doc/lorvantool/copyright).
#pragma once

#include <string>
#include <string_view>

#ifndef LORVANT_VERSION
#error "LORVANT_VERSION is given by the build (CMake's project version)"
#endif

namespace lorvant {

inline std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " (Lorvantool) " LORVANT_VERSION
          "\n"
          "Copyright (C) 2026 the Lorvantool developers\n"
          "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

}  // namespace lorvant
