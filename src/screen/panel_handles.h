// Which panel handle (1 to Panels::kMaxHandles) each of the program's panels uses. Two panels
// that share a handle are never open together: opening one closes the other.
#pragma once

namespace lorvant {

// Handle 1: a notice over the plain screen, waiting for a key.
inline constexpr int kHelpPanel = 1;        // ShowHelp's command summary
inline constexpr int kNodeConfigPanel = 1;  // the notice that the node has no configuration

// Handle 6: the panel of the step at work (a purge's entries, then its totals; the gauge of a
// copy): each takes the place of the one before.
inline constexpr int kWorkPanel = 6;
inline constexpr int kPurgePanel = kWorkPanel;     // a purge's entries, then its totals
inline constexpr int kProgressPanel = kWorkPanel;  // the gauge of a copy

// Handle 7: the box that counts down the retries of a file held elsewhere, over the others.
inline constexpr int kRetryPanel = 7;

}  // namespace lorvant
