// A stored case is data from disk: a journal record whose framing and checksum are whole may
// still not fit the campaign it is read for (a damaged or hand-made journal). Every field that
// the results file indexes or sizes by is checked against the campaign before it is used.
#pragma once

#include <string>

#include "campaign.h"
#include "case_journal.h"
#include "case_result.h"

namespace aeroloads {

/// What in the record does not fit the campaign (its case number, its counts of parameters,
/// peaks, envelopes and histories, their widths and lengths); empty when it fits.
std::string caseRecordProblem(const Campaign& campaign, const CaseResult& record);

/// caseRecordProblem as the journal's readers take it; `campaign` must outlive the check.
RecordCheck caseRecordCheck(const Campaign& campaign);

}  // namespace aeroloads
