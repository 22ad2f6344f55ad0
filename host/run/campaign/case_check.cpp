/*
 * Tests whether a decoded case record has the shape its campaign calls for, and describes the
 * first mismatch in words, with an empty string meaning that it fits. The tests run from the case
 * number through the counts to the widths and lengths, since the later ones index by what the
 * earlier ones have established. The result is also wrapped as a callback, which the journal
 * reader applies to every record before it delivers any.
 */
#include "case_check.h"

#include <cmath>

namespace aeroloads {

namespace {

std::string count(const char* what, size_t found, size_t expected) {
  return std::to_string(found) + " " + what + " where the campaign has " + std::to_string(expected);
}

std::string envelopeProblem(const Campaign& c, size_t e, const CaseEnvelope& env) {
  // The caller has compared the envelope counts first, so e is a valid index into the campaign's
  // list.
  const Campaign::PortFacts& port = c.observedFacts[static_cast<size_t>(c.envelopes[e])];
  const auto width = static_cast<size_t>(port.width);
  // All four must have the port's width, because the fold over cases reads them with one common
  // index.
  const std::vector<double>* parts[] = {&env.min, &env.minTime, &env.max, &env.maxTime};
  for (const std::vector<double>* part : parts) {
    if (part->size() != width) {
      return "envelope " + std::to_string(e) + " has " + std::to_string(part->size()) +
             " values where its port has " + std::to_string(width) + " elements";
    }
  }
  return "";
}

std::string historiesProblem(const Campaign& c, const CaseResult& r) {
  if (c.histories.empty()) {
    return r.times.empty() && r.histories.empty() ? "" : "histories where the campaign keeps none";
  }
  if (r.histories.size() != c.histories.size()) {
    return count("histories", r.histories.size(), c.histories.size());
  }
  // The caller has already refused negative step counts, so the cast cannot turn one into a huge
  // number.
  if (r.times.size() != static_cast<uint64_t>(r.majorSteps)) {
    return std::to_string(r.times.size()) + " history times for " + std::to_string(r.majorSteps) +
           " major steps";
  }
  for (size_t h = 0; h < r.histories.size(); ++h) {
    const int width = c.observedFacts[static_cast<size_t>(c.histories[h])].width;
    const CaseHistory& history = r.histories[h];
    if (history.width != width) {
      return "history " + std::to_string(h) + " is " + std::to_string(history.width) +
             " wide where its port has " + std::to_string(width) + " elements";
    }
    // Values are stored step after step: 200 times of width 3 need exactly 600. The results file
    // derives its row count from this.
    if (history.values.size() != r.times.size() * static_cast<size_t>(width)) {
      return "history " + std::to_string(h) + " has " + std::to_string(history.values.size()) +
             " values for " + std::to_string(r.times.size()) + " times of " + std::to_string(width);
    }
  }
  return "";
}

}  // namespace

std::string caseRecordProblem(const Campaign& c, const CaseResult& r) {
  const bool nominal = r.caseNumber == -1;
  // With 100 cases the valid numbers are 0 to 99, and -1 is the nominal flight.
  if (!nominal && (r.caseNumber < 0 || r.caseNumber >= c.cases)) {
    return "case " + std::to_string(r.caseNumber) + " is not a case of the campaign (0 to " +
           std::to_string(c.cases - 1) + ", or -1 for the nominal flight)";
  }
  const std::string which = nominal ? "the nominal flight" : "case " + std::to_string(r.caseNumber);
  const auto problem = [&](const std::string& what) { return which + ": " + what; };
  // The nominal flight has no drawn parameters, so its record must hold none.
  const size_t parameters = nominal ? 0 : c.parameters.size();
  if (r.parameters.size() != parameters) {
    return problem(count("parameters", r.parameters.size(), parameters));
  }
  if (r.peaks.size() != c.peaks.size()) {
    return problem(count("peaks", r.peaks.size(), c.peaks.size()));
  }
  // The negated comparison also catches NaN, which would pass a plain test for less than zero;
  // isfinite then refuses infinity.
  if (r.majorSteps < 0 || !(r.wallSeconds >= 0.0) || !std::isfinite(r.wallSeconds)) {
    return problem("a negative count of major steps or wall time");
  }
  if (!r.ok) {
    // A failed case keeps its draws and message only.
    if (!r.envelopes.empty() || !r.times.empty() || !r.histories.empty()) {
      return problem("failed, yet with envelopes or histories");
    }
    return "";
  }
  if (r.envelopes.size() != c.envelopes.size()) {
    return problem(count("envelopes", r.envelopes.size(), c.envelopes.size()));
  }
  for (size_t e = 0; e < r.envelopes.size(); ++e) {
    const std::string why = envelopeProblem(c, e, r.envelopes[e]);
    if (!why.empty()) return problem(why);
  }
  const std::string why = historiesProblem(c, r);
  return why.empty() ? "" : problem(why);
}

// The callback holds a reference to the campaign, not a copy.
RecordCheck caseRecordCheck(const Campaign& campaign) {
  return [&campaign](const CaseResult& r) { return caseRecordProblem(campaign, r); };
}

}  // namespace aeroloads
