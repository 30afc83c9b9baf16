// The values of ErrorState's SiteCode and OpenFileCode (system/context.h). SiteCode names the
// routine entered last among those below, and the error handler shows it in "Error Code 0:N";
// OpenFileCode names the installation or board file opened last, and the handler turns it
// into the file's name (errors/error_texts.h). Neither is restored on return.
#pragma once

#include <cstdint>

namespace lorvant {

// SiteCode: who set it on entry.
inline constexpr int16_t kStartSiteCode = 0;               // ProgramStart, before anything runs
inline constexpr int16_t kMainDispatchSiteCode = 66;       // MainDispatch
inline constexpr int16_t kCheckConfigurationSiteCode = 1;  // CheckConfiguration
inline constexpr int16_t kProgressSiteCode = 1;            // ProgressUpdate
inline constexpr int16_t kNoNodeConfigSiteCode = 2;        // NoNodeConfigPanel
inline constexpr int16_t kPurgeEngineSiteCode = 3;         // both purges, after their arguments
inline constexpr int16_t kBeepSiteCode = 5;                // Beep
inline constexpr int16_t kShowHelpSiteCode = 8;            // ShowHelp

// OpenFileCode: the file opened last; any other value names no file ("????????.???").
inline constexpr int16_t kTextResourceFileCode = 1;  // Lorvant.dat
inline constexpr int16_t kPcbDatFileCode = 3;        // the board's PCBoard.dat, then its logs
inline constexpr int16_t kNodeFileCode = 4;          // Lorvant.cfg
inline constexpr int16_t kOptionsFileCode = 5;       // Lorvant.opt

}  // namespace lorvant
