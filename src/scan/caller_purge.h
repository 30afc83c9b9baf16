// The caller-log purge: whole call blocks by age or by user name.
#pragma once

#include <cstdint>
#include <string_view>

#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "scan/scan_result.h"

namespace lorvant {

// mode: kByDays or kByName.
EngineResult PurgeCallerLog(ProgramContext& ctx, std::string_view argument, int16_t& nodeNumber,
                            PurgeMode mode);

// The scan of the caller log open on kLogChannel, record by record (found by their CR LF
// ends) to its end, including whatever the board appends meanwhile: every block judged by
// its first record, its records shown in the progress panel and written byte for byte to
// the kept (kNewChannel) or the purged (kOldChannel) side file after the separator that
// starts each; records outside blocks go with the purged ones, and a block the log leaves
// open is carried into the kept file unjudged. Flushed to the files (not to disk) at the end.
ScanResult ScanCallerLog(ProgramContext& ctx, const PurgeCriterion& criterion);

}  // namespace lorvant
