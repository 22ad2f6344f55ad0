// One case of a campaign: the base scenario changed in memory by the case's draws, simulated,
// its peaks and station envelopes gathered at every major step. Nothing is written to files.
#pragma once

#include <cstdint>

#include "campaign.h"
#include "case_result.h"

namespace aeroloads {

/// Runs case `caseNumber` (0 to cases - 1) of the campaign. A block error, a chattering signal or
/// a signal file a draw picks that does not fit comes back as a failed case with its message,
/// never as an exception. Not to be called from two threads of one process at once: the blocks
/// rewrite process-wide constants when they start.
CaseResult runCase(const Campaign& campaign, int64_t caseNumber);

/// The base scenario as it is, no parameter applied: the nominal flight of the campaign, given
/// as case -1 with no parameter values.
CaseResult runNominal(const Campaign& campaign);

}  // namespace aeroloads
