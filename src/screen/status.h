// The small screen pieces the program shares: centring, the status line on row 25, the wait
// for a key, the missing-file and node-configuration notices and the "Status" gauge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "purge/program_context.h"

namespace lorvant {

std::string Center80(std::string_view text);
std::string CenterIn(std::string_view text, int width);
// text cut to width characters in its middle, where "..." stands for what is left out, so
// that its start and its end (a path's drive and file name) both stay; unchanged when it fits.
std::string MiddleEllipsis(std::string_view text, std::size_t width);

void StatusLineShow(ProgramContext& ctx, std::string_view text, int background);
void StatusLineClear(ProgramContext& ctx);

void WaitForKey(ProgramContext& ctx);
// hostPath, when given, is what the program looked at on the host for path: a third line.
void MissingFileNotice(ProgramContext& ctx, std::string_view path, std::string_view hostPath = {});
void NoNodeConfigPanel(ProgramContext& ctx);
void ProgressPanelOpen(ProgramContext& ctx);
// Done and Total are the 16-bit gauge values; Total > 0.
void ProgressUpdate(ProgramContext& ctx, int16_t done, int16_t total, int16_t barCells);

}  // namespace lorvant
