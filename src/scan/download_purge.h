// The Download.txt purge: by age, by user name or by file name.
#pragma once

#include <string_view>

#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "scan/scan_result.h"

namespace lorvant {

EngineResult PurgeDownloadList(ProgramContext& ctx, std::string_view argument, PurgeMode mode);

// The scan of the log open on kLogChannel, to its end (including whatever the board appends
// meanwhile): every line judged, shown in the progress panel and written, with CR LF, to
// the kept (kNewChannel) or the purged (kOldChannel) side file, flushed to them (not to
// disk) at the end. A last line without its line end is a line in progress: not judged,
// written to the kept side byte for byte and without a line end, and counted as kept. With
// --keep-undatable a line whose date cannot be read is kept, unjudged, in its place.
ScanResult ScanDownloadList(ProgramContext& ctx, const PurgeCriterion& criterion);

}  // namespace lorvant
