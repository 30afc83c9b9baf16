// The caller-log purge: whole call blocks by age or by user name.
#pragma once

#include <cstdint>
#include <string_view>

#include "purge/engine.h"
#include "system/context.h"

namespace lorvant {

EngineOutcome PurgeCallerLog(ProgramContext& ctx, std::string_view argument, int16_t& nodeNumber,
                             bool byDays, bool byName, bool byFile);

}  // namespace lorvant
