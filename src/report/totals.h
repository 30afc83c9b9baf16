// The totals panel that closes every completed purge, over the same geometry as the
// engine's progress panel. The counts are exact 64-bit integers in plain digits. A dry run's
// panel is taller: below the same totals it holds the month table.
#pragma once

#include <cstdint>
#include <optional>

#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"

namespace lorvant {

// The totals panel and an 18-tick wait; returns the run's exit code (10, or 0 for a dry run).
// scanned is shown by the download list only.
[[nodiscard]] int ShowTotals(ProgramContext& ctx, LogEngine engine, PurgeMode purgeMode,
                             std::optional<uint64_t> scanned, uint64_t purged, uint64_t kept);

}  // namespace lorvant
