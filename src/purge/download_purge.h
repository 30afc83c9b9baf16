// The Download.txt purge: by age, by user name or by file name.
#pragma once

#include <string_view>

#include "purge/engine.h"
#include "system/context.h"

namespace lorvant {

EngineOutcome PurgeDownloadList(ProgramContext& ctx, std::string_view argument, bool byDays,
                                bool byName, bool byFile);

}  // namespace lorvant
