/*
 * Builds a campaign's HDF5 results file from the stored case records of its journals. Each journal
 * is read record by record: histories go straight to the file, envelopes are folded as the records
 * pass, and only a small row per case stays in memory for the tables written afterwards. Every
 * HDF5 handle is owned by a scope guard and every failed call becomes a HostError carrying the
 * system's reason. The file is filled under a temporary name, flushed, closed and only then
 * renamed, so the final name receives nothing but a complete file.
 */
#include "campaign_store.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "case_check.h"
#include "case_journal.h"
#include "host_error.h"

namespace aeroloads {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The system's reason for the failure on HDF5's error stack ("No space left on device"), where
/// its file driver gives one.
std::string systemReason() {
  std::string reason;
  H5Ewalk2(
      H5E_DEFAULT, H5E_WALK_UPWARD,
      [](unsigned, const H5E_error2_t* e, void* data) -> herr_t {
        // The walk goes from the innermost error outward, and only the first match is kept, so the
        // reason comes from the deepest entry that has one.
        auto& found = *static_cast<std::string*>(data);
        const std::string_view desc = e->desc != nullptr ? e->desc : "";
        const std::string_view key = "error message = '";
        const size_t at = desc.find(key);
        if (found.empty() && at != std::string_view::npos) {
          const size_t begin = at + key.size();
          // Takes the text between the quotes: "error message = 'No space left on device', ..."
          // gives "No space left on device". Without a closing quote the count is huge and substr
          // stops at the end of the description.
          found = std::string(desc.substr(begin, desc.find('\'', begin) - begin));
        }
        // Zero lets the walk go on; later entries cannot replace a reason already found.
        return 0;
      },
      &reason);
  return reason;
}

// The error stack must be read before anything else calls HDF5, because most of its functions
// clear the stack on entry. That includes the closes that run as the exception unwinds.
[[noreturn]] void fail(const std::string& what) {
  const std::string reason = systemReason();
  throw HostError("HDF5: cannot " + what + (reason.empty() ? "" : ": " + reason));
}

/// An HDF5 identifier closed at the end of its scope.
class Id {
 public:
  Id(hid_t id, herr_t (*close)(hid_t), const std::string& what) : id_(id), close_(close) {
    // A constructor that throws leaves no object behind, so the destructor never passes a negative
    // identifier to the close function.
    if (id_ < 0) fail(what);
  }
  // The status of the close is dropped, since a destructor must not throw. Write errors therefore
  // have to surface earlier, which is why writePartial flushes explicitly.
  ~Id() { close_(id_); }
  // A copy would close the same identifier twice. Functions can still return an Id by value,
  // because the returned temporary is built directly in the caller's variable.
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  operator hid_t() const { return id_; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

void check(herr_t status, const std::string& what) {
  if (status < 0) fail(what);
}

Id group(hid_t parent, const std::string& name) {
  return Id(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose,
            "make group " + name);
}

// Maps a C++ element type to HDF5's native type, used both in memory and in the file. There is no
// general definition, so another element type does not build until it gets its own specialisation.
// The identifiers belong to the library and must not be closed.
template <typename T>
hid_t typeOf();
template <>
hid_t typeOf<double>() {
  return H5T_NATIVE_DOUBLE;
}
template <>
hid_t typeOf<int64_t>() {
  return H5T_NATIVE_INT64;
}
template <>
hid_t typeOf<uint64_t>() {
  return H5T_NATIVE_UINT64;
}

/// A rows x columns dataset (columns 0: one dimension), chunked and deflated when `deflate` is
/// 1 to 9 and there is something to store.
template <typename T>
void dataset(hid_t parent, const std::string& name, const std::vector<T>& values,
             hsize_t columns = 0, int deflate = -1) {
  // The values lie row after row: 12 values with 3 columns make 4 rows. The division drops a
  // remainder, so the caller must pass a whole number of rows; for histories caseRecordCheck has
  // made sure of it.
  const hsize_t rows = columns == 0 ? values.size() : values.size() / columns;
  const hsize_t dims[2] = {rows, columns};
  Id space(H5Screate_simple(columns == 0 ? 1 : 2, dims, nullptr), H5Sclose, "describe " + name);
  Id properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "set up " + name);
  // HDF5 accepts no chunk of size zero and none larger than a fixed-size dataset, hence the test
  // for rows and the two limits. 10000 rows of 3 columns get chunks of 4096 x 3, 100 rows one
  // chunk of 100 x 3. A deflate of 0 chunks without compressing, and a negative one keeps the
  // default layout.
  if (deflate >= 0 && rows > 0) {
    const hsize_t chunk[2] = {std::min<hsize_t>(rows, 4096), std::max<hsize_t>(columns, 1)};
    check(H5Pset_chunk(properties, columns == 0 ? 1 : 2, chunk), "chunk " + name);
    if (deflate > 0) check(H5Pset_deflate(properties, static_cast<unsigned>(deflate)), name);
  }
  Id set(H5Dcreate2(parent, name.c_str(), typeOf<T>(), space, H5P_DEFAULT, properties, H5P_DEFAULT),
         H5Dclose, "make dataset " + name);
  // With no values the dataset is still made, with an extent of zero, so a reader finds it under
  // its name.
  if (!values.empty()) {
    check(H5Dwrite(set, typeOf<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()),
          "write " + name);
  }
}

/// A one-dimensional dataset of variable-length UTF-8 strings.
void strings(hid_t parent, const std::string& name, const std::vector<std::string>& values) {
  // The predefined string type cannot be changed, so a copy is adjusted. With a variable length,
  // each element in memory is a pointer to a zero-terminated string.
  Id type(H5Tcopy(H5T_C_S1), H5Tclose, "make a string type");
  check(H5Tset_size(type, H5T_VARIABLE), "make a string type");
  check(H5Tset_cset(type, H5T_CSET_UTF8), "make a string type");
  const hsize_t dims[1] = {values.size()};
  Id space(H5Screate_simple(1, dims, nullptr), H5Sclose, "describe " + name);
  Id set(H5Dcreate2(parent, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
         H5Dclose, "make dataset " + name);
  // The pointers borrow from `values`, which must stay unchanged until the write returns.
  std::vector<const char*> pointers;
  for (const std::string& s : values) pointers.push_back(s.c_str());
  if (!pointers.empty()) {
    check(H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data()), "write " + name);
  }
}

// Takes numbers only. For a std::string or a list of strings the plain overloads below win, but a
// bare string literal would pick this template and find no typeOf for it.
template <typename T>
void attribute(hid_t object, const char* name, T value) {
  Id space(H5Screate(H5S_SCALAR), H5Sclose, std::string("describe attribute ") + name);
  Id attr(H5Acreate2(object, name, typeOf<T>(), space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
          std::string("make attribute ") + name);
  check(H5Awrite(attr, typeOf<T>(), &value), std::string("write attribute ") + name);
}

void attribute(hid_t object, const char* name, const std::string& value) {
  Id type(H5Tcopy(H5T_C_S1), H5Tclose, "make a string type");
  check(H5Tset_size(type, H5T_VARIABLE), "make a string type");
  check(H5Tset_cset(type, H5T_CSET_UTF8), "make a string type");
  Id space(H5Screate(H5S_SCALAR), H5Sclose, std::string("describe attribute ") + name);
  Id attr(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
          std::string("make attribute ") + name);
  // HDF5 expects the address of the element, and the element is itself a pointer, so the address
  // of `text` is passed and not the text.
  const char* text = value.c_str();
  check(H5Awrite(attr, type, &text), std::string("write attribute ") + name);
}

void attribute(hid_t object, const char* name, const std::vector<std::string>& values) {
  Id type(H5Tcopy(H5T_C_S1), H5Tclose, "make a string type");
  check(H5Tset_size(type, H5T_VARIABLE), "make a string type");
  check(H5Tset_cset(type, H5T_CSET_UTF8), "make a string type");
  const hsize_t dims[1] = {values.size()};
  Id space(H5Screate_simple(1, dims, nullptr), H5Sclose, std::string("describe ") + name);
  Id attr(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
          std::string("make attribute ") + name);
  std::vector<const char*> pointers;
  for (const std::string& s : values) pointers.push_back(s.c_str());
  check(H5Awrite(attr, type, pointers.data()), std::string("write attribute ") + name);
}

/// The envelope over cases of one station signal.
struct Envelope {
  // Index i is one station element in all six vectors; the time and case at i belong to the
  // extreme at i. NaN with case -1 means that no case has given a value yet.
  std::vector<double> min, minTime, max, maxTime;
  std::vector<int64_t> minCase, maxCase;

  explicit Envelope(size_t width)
      : min(width, kNaN),
        minTime(width, kNaN),
        max(width, kNaN),
        maxTime(width, kNaN),
        minCase(width, -1),
        maxCase(width, -1) {}

  /// Folds one case in; the order of the cases does not matter: ties go to the lower case.
  void add(const CaseEnvelope& e, int64_t c) {
    // The shorter width bounds the loop, so an envelope of width 0 takes nothing in. The three
    // values of an extreme are replaced together, which keeps time and case matched to it.
    for (size_t i = 0; i < min.size() && i < e.min.size(); ++i) {
      if (take(e.min[i], min[i], c, minCase[i], true)) {
        min[i] = e.min[i];
        minTime[i] = e.minTime[i];
        minCase[i] = c;
      }
      if (take(e.max[i], max[i], c, maxCase[i], false)) {
        max[i] = e.max[i];
        maxTime[i] = e.maxTime[i];
        maxCase[i] = c;
      }
    }
  }
  // Decides whether v replaces the best value so far; `lower` selects the minimum. With a minimum
  // of 2.0 from case 7, case 3 with 2.0 takes over and case 9 with 2.0 does not, so the result is
  // the same in whatever order the journals hold the cases.
  static bool take(double v, double best, int64_t c, int64_t bestCase, bool lower) {
    if (std::isnan(v)) return false;
    // This must come before the comparisons: the starting value is NaN, every comparison with NaN
    // is false, and no first value would ever be taken.
    if (bestCase < 0) return true;
    if (lower ? v < best : v > best) return true;
    return v == best && c < bestCase;
  }
};

/// The small part of a case kept until the tables are written.
struct CaseRow {
  bool ok;
  std::string message;
  double wallSeconds;
  int64_t majorSteps;
  std::vector<double> parameters;
  std::vector<PeakValue> peaks;
};

std::string caseGroupName(int64_t c) {
  // Case 42 becomes "case_000042". The padding makes names sort in case order up to 999999; larger
  // numbers just grow wider, and 32 characters hold any 64-bit number.
  char name[32];
  std::snprintf(name, sizeof name, "case_%06lld", static_cast<long long>(c));
  return name;
}

std::string observedName(const Campaign& c, int logged) {
  return c.observed[logged].owner + "." + c.observed[logged].member;
}

void writeHistories(hid_t histories, const std::string& name, const Campaign& campaign,
                    const CaseResult& r) {
  Id g = group(histories, name);
  dataset(g, "time", r.times, 0, campaign.historyCompression);
  // Entry h of the record belongs to entry h of the campaign's list; the record check has compared
  // the counts. The width is passed as the column count, so a signal of width 1 still gives a
  // steps x 1 dataset.
  for (size_t h = 0; h < r.histories.size(); ++h) {
    dataset(g, observedName(campaign, campaign.histories[h]), r.histories[h].values,
            static_cast<hsize_t>(r.histories[h].width), campaign.historyCompression);
  }
}

std::string distributionText(const Distribution& d) {
  switch (d.kind) {
    case Distribution::Kind::Normal: return "normal";
    case Distribution::Kind::Uniform: return "uniform";
    case Distribution::Kind::Choice: return "choice";
    case Distribution::Kind::List: return "list";
  }
  return "";
}

std::string applicationText(const Application& a, const Campaign& c) {
  std::string targets;
  // Joins the columns with commas: columns x and y of set A give "A.x, A.y", so a scale reads
  // "scale of A.x, A.y".
  for (const auto& [set, column] : a.columns) {
    targets += (targets.empty() ? "" : ", ") + set + "." + column;
  }
  switch (a.kind) {
    case Application::Kind::Scale: return "scale of " + targets;
    case Application::Kind::Offset: return "offset of " + targets;
    case Application::Kind::Shift: return "time shift (s) of " + targets;
    case Application::Kind::Constant:
      // The element index is appended only when it is zero or more; a negative one names the port
      // as a whole.
      return "constant " + c.base.instances[a.instance].name + ".inputs[" + std::to_string(a.port) +
             "]" + (a.element >= 0 ? "[" + std::to_string(a.element) + "]" : "");
    case Application::Kind::SignalFile: return "signal file of " + a.set;
    case Application::Kind::Parameter:
      for (const ParameterTarget& t : a.targets) {
        targets += (targets.empty() ? "" : ", ") + c.base.instances[t.instance].name +
                   ".parameters." + t.parameter +
                   (t.element >= 0 ? "[" + std::to_string(t.element) + "]" : "");
      }
      return (a.targets.size() > 1 ? "parameters " : "parameter ") + targets;
  }
  return "";
}

}  // namespace

namespace {

/// The results file written under its .partial name, then renamed; `made` once it is created.
CampaignSummary writePartial(const std::filesystem::path& file,
                             const std::filesystem::path& partial, bool& made,
                             const Campaign& campaign,
                             const std::vector<std::filesystem::path>& journals,
                             const BoundSettings& settings) {
  CampaignSummary summary;
  // Keyed by case number, so the map both spots duplicates and yields the cases in increasing
  // order. Every table below walks it, which makes row n the same case in all of them.
  std::map<int64_t, CaseRow> rows;
  // Each envelope takes its width from the first case that has one.
  std::vector<Envelope> envelopes(campaign.envelopes.size(), Envelope(0));
  CaseResult nominal;
  // The record check admits no number below -1, so -2 cannot be mistaken for a stored nominal
  // flight.
  nominal.caseNumber = -2;  // none stored
  {
    // The inner scope closes every handle before the rename. They close in reverse order of
    // declaration, the file last.
    Id h5(H5Fcreate(partial.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
          "create " + partial.string());
    // Set only once the creation has succeeded, so the caller never deletes a file that this call
    // did not make.
    made = true;
    Id histories = group(h5, "histories");
    for (const auto& journal : journals) {
      // The whole journal is checked before its first record is handed on, so the callback may
      // rely on the campaign's counts. A later journal can still be refused after histories of an
      // earlier one were written; the exception then discards the partial file.
      readJournal(
          journal, campaign.fingerprint,
          [&](const CaseResult& r) {
            if (r.caseNumber == -1) {
              // The first nominal record wins, even a failed one. A second would also ask HDF5 for
              // a group named "nominal" that may already exist. The nominal flight enters neither
              // the rows nor the envelopes.
              if (nominal.caseNumber == -1) return;
              nominal = r;
              if (!campaign.histories.empty() && r.ok)
                writeHistories(histories, "nominal", campaign, r);
              return;
            }
            // The first record of a case wins, in the order of the journals. Going on would fold
            // it twice and try to make its history group again.
            if (rows.count(r.caseNumber) > 0) return;
            rows[r.caseNumber] = {r.ok,         r.message,    r.wallSeconds,
                                  r.majorSteps, r.parameters, r.peaks};
            if (r.ok) {
              for (size_t e = 0; e < campaign.envelopes.size() && e < r.envelopes.size(); ++e) {
                // An envelope still of width 0 is sized here first, otherwise add would have no
                // elements to loop over.
                if (envelopes[e].min.empty()) envelopes[e] = Envelope(r.envelopes[e].min.size());
                envelopes[e].add(r.envelopes[e], r.caseNumber);
              }
              if (!campaign.histories.empty()) {
                writeHistories(histories, caseGroupName(r.caseNumber), campaign, r);
              }
            }
          },
          caseRecordCheck(campaign));
    }

    attribute(h5, "campaign", campaign.name);
    attribute(h5, "description", campaign.description);
    // A canonical path: the same campaign gives the same attribute however its path was typed.
    // (absolute() with an error code: an empty path, which no campaign file gives, stays empty
    // rather than throwing.)
    std::error_code ec;
    std::filesystem::path scenario = std::filesystem::absolute(campaign.base.file, ec);
    if (!ec) scenario = std::filesystem::weakly_canonical(scenario, ec);
    // If the path cannot be resolved, it is stored as the campaign gives it.
    attribute(h5, "scenario", (ec ? campaign.base.file : scenario).string());
    attribute(h5, "seed", campaign.seed);
    attribute(h5, "cases", campaign.cases);
    attribute(h5, "fingerprint", campaign.fingerprint);
    attribute(h5, "coverage", settings.coverage);
    attribute(h5, "confidence", settings.confidence);

    std::vector<int64_t> numbers, steps;
    std::vector<std::string> status, messages;
    std::vector<double> wall;
    for (const auto& [c, row] : rows) {
      numbers.push_back(c);
      status.push_back(row.ok ? "ok" : "failed");
      messages.push_back(row.message);
      wall.push_back(row.wallSeconds);
      steps.push_back(row.majorSteps);
      summary.failed += row.ok ? 0 : 1;
    }
    summary.stored = static_cast<int64_t>(rows.size());
    Id cases = group(h5, "cases");
    dataset(cases, "case", numbers);
    strings(cases, "status", status);
    strings(cases, "message", messages);
    dataset(cases, "wallTime", wall);
    dataset(cases, "majorSteps", steps);
    Id parameters = group(cases, "parameters");
    for (size_t p = 0; p < campaign.parameters.size(); ++p) {
      const Parameter& parameter = campaign.parameters[p];
      std::vector<double> values;
      for (const auto& [c, row] : rows) {
        values.push_back(p < row.parameters.size() ? row.parameters[p] : kNaN);
      }
      dataset(parameters, parameter.name, values);
      // The dataset helper has closed its own handle, so the set is opened again to attach
      // attributes.
      Id set(H5Dopen2(parameters, parameter.name.c_str(), H5P_DEFAULT), H5Dclose,
             "open " + parameter.name);
      attribute(set, "distribution", distributionText(parameter.distribution));
      attribute(set, "applies", applicationText(parameter.application, campaign));
      if (parameter.application.kind == Application::Kind::SignalFile) {
        std::vector<std::string> files;
        for (const auto& f : parameter.application.files) files.push_back(f.string());
        attribute(set, "choices", files);
      }
      // HDF5 refuses a second attribute of the same name on one object, so this relies on a
      // signal-file parameter having no texts.
      if (!parameter.application.texts.empty()) {
        attribute(set, "choices", parameter.application.texts);
      }
    }

    Id peaks = group(h5, "peaks");
    for (size_t k = 0; k < campaign.peaks.size(); ++k) {
      const PeakSpec& peak = campaign.peaks[k];
      std::vector<double> values, times;
      for (const auto& [c, row] : rows) {
        // One entry per row keeps the peaks aligned with the case numbers; NaN fills a row without
        // this peak.
        values.push_back(k < row.peaks.size() ? row.peaks[k].value : kNaN);
        times.push_back(k < row.peaks.size() ? row.peaks[k].time : kNaN);
      }
      const bool maximum = peak.sense == PeakSpec::Sense::Max;
      const PeakStatistics st = peakStatistics(values, maximum, settings);
      summary.peaks.push_back({peak.name, st});
      Id g = group(peaks, peak.name);
      dataset(g, "value", values);
      dataset(g, "time", times);
      attribute(
          g, "signal",
          peak.qAlpha ? std::string("dynamic pressure x total angle of attack") : peak.signal.text);
      // The explicit std::string selects the text overload of attribute.
      attribute(g, "sense", std::string(maximum ? "max" : "min"));
      attribute(g, "meaning", peak.meaning);
      // The product of pressure and angle carries both units: a pressure in "Pa" gives "Pa rad".
      attribute(g, "unit",
                peak.qAlpha ? campaign.observedFacts[peak.signal.logged].unit + " rad"
                            : campaign.observedFacts[peak.signal.logged].unit);
      // The nominal values count only if that flight was stored and succeeded. Otherwise the
      // attributes are still written, as NaN, so a reader always finds them.
      const bool haveNominal = nominal.caseNumber == -1 && nominal.ok && k < nominal.peaks.size();
      attribute(g, "nominal", haveNominal ? nominal.peaks[k].value : kNaN);
      attribute(g, "nominalTime", haveNominal ? nominal.peaks[k].time : kNaN);
      attribute(g, "count", st.count);
      attribute(g, "mean", st.mean);
      attribute(g, "standardDeviation", st.standardDeviation);
      attribute(g, "bound", st.bound);
      attribute(g, "boundRank", st.boundRank);
      attribute(g, "casesNeeded", st.casesNeeded);
    }

    Id envelopeGroup = group(h5, "envelopes");
    for (size_t e = 0; e < campaign.envelopes.size(); ++e) {
      const std::string name = observedName(campaign, campaign.envelopes[e]);
      Id g = group(envelopeGroup, name);
      // If no case succeeded, the envelope still has width 0 and its six datasets are empty.
      const Envelope& env = envelopes[e];
      dataset(g, "min", env.min);
      dataset(g, "minCase", env.minCase);
      dataset(g, "minTime", env.minTime);
      dataset(g, "max", env.max);
      dataset(g, "maxCase", env.maxCase);
      dataset(g, "maxTime", env.maxTime);
      const bool haveNominal =
          nominal.caseNumber == -1 && nominal.ok && e < nominal.envelopes.size();
      dataset(g, "nominalMin", haveNominal ? nominal.envelopes[e].min : std::vector<double>{});
      dataset(g, "nominalMax", haveNominal ? nominal.envelopes[e].max : std::vector<double>{});
      attribute(g, "signal", name);
      const Campaign::PortFacts& facts = campaign.observedFacts[campaign.envelopes[e]];
      attribute(g, "name", facts.name);
      attribute(g, "unit", facts.unit);
      attribute(g, "meaning", facts.meaning);
      dataset(g, "stationCoordinates", facts.stationCoordinates);
    }
    // Pushes the data out while a failure can still be thrown; the handles closing just below
    // ignore theirs.
    check(H5Fflush(h5, H5F_SCOPE_GLOBAL), "flush " + partial.string());
  }
  std::error_code ec;
  // The partial name differs only by its suffix, so both names share a directory, and an earlier
  // results file stays in place until this step replaces it.
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    throw HostError("cannot rename " + partial.string() + " to " + file.string() + ": " +
                    ec.message());
  }
  return summary;
}

}  // namespace

CampaignSummary writeCampaignFile(const std::filesystem::path& file, const Campaign& campaign,
                                  const std::vector<std::filesystem::path>& journals,
                                  const BoundSettings& settings) {
  // A file that could not be flushed (a full disk) stays open inside the library, which would
  // flush it again, and crash, in its shutdown at exit. Every file is closed here, so the
  // library is left to the end of the process.
  H5dont_atexit();
  // Only the printing is turned off. The errors are still recorded on the stack, where
  // systemReason looks for them.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // errors come back as HostError, not printed
  const std::filesystem::path partial = file.string() + ".partial";
  // Whatever has the .partial name (a killed run's file, or a symbolic link to anywhere) goes as
  // a name; the file is then made anew, never opened through a link (H5F_ACC_EXCL).
  std::error_code removed;
  // A failure here is ignored: if something still has the name, the exclusive creation fails and
  // reports it.
  std::filesystem::remove(partial, removed);
  bool made = false;
  try {
    return writePartial(file, partial, made, campaign, journals, settings);
  } catch (...) {
    // Unwinding has already closed the file by now. The removal's own error is ignored so that the
    // first exception is the one that reaches the caller.
    if (made) std::filesystem::remove(partial, removed);
    throw;
  }
}

}  // namespace aeroloads
