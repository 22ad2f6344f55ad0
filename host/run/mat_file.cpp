// The MAT file of a run, written with matio.
#include "host_error.h"
#include "result_files.h"

#if AEROLOADS_HAVE_MATIO
#include <matio.h>

#include <memory>

namespace aeroloads {

namespace {

struct VarDeleter {
  void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using Var = std::unique_ptr<matvar_t, VarDeleter>;

Var checked(matvar_t* v) {
  if (v == nullptr) throw HostError("cannot make a MAT variable");
  return Var(v);
}

/// A real double rows-by-cols matrix; `data` is column by column and copied.
Var doubles(const char* name, size_t rows, size_t cols, const double* data) {
  static const double none = 0.0;
  size_t dims[2] = {rows, cols};
  return checked(Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                               const_cast<double*>(rows * cols == 0 ? &none : data), 0));
}

Var text(const char* name, const std::string& s) {
  size_t dims[2] = {1, s.size()};
  return checked(
      Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UINT8, 2, dims, const_cast<char*>(s.data()), 0));
}

Var structure(const char* name, std::initializer_list<const char*> fields) {
  size_t dims[2] = {1, 1};
  std::vector<const char*> names(fields);
  names.push_back(nullptr);  // the field list ends with a null
  return checked(Mat_VarCreateStruct2(name, 2, dims, names.data()));
}

/// Hands `value` to the structure, which frees it with itself.
void setField(matvar_t* s, const char* field, Var value) {
  if (Mat_VarSetStructFieldByName(s, field, 0, value.get()) != nullptr) {
    throw HostError(std::string("cannot set MAT structure field ") + field);
  }
  value.release();
}

Var stringCells(const char* name, const std::vector<std::string>& strings) {
  size_t dims[2] = {strings.size(), 1};
  Var cells = checked(Mat_VarCreate(name, MAT_C_CELL, MAT_T_CELL, 2, dims, nullptr, 0));
  for (size_t i = 0; i < strings.size(); ++i) {
    Var cell = text(nullptr, strings[i]);
    Mat_VarSetCell(cells.get(), static_cast<int>(i), cell.release());
  }
  return cells;
}

class MatWriter {
 public:
  explicit MatWriter(const std::filesystem::path& file) : file_(file) {
    mat_ = Mat_CreateVer(file.string().c_str(), nullptr, MAT_FT_MAT5);
    if (mat_ == nullptr) throw HostError("cannot write " + file.string());
  }
  ~MatWriter() {
    if (mat_ != nullptr) Mat_Close(mat_);
  }
  void write(Var v) {
    if (Mat_VarWrite(mat_, v.get(), MAT_COMPRESSION_ZLIB) != 0) {
      throw HostError("writing " + file_.string() + " failed");
    }
  }
  void close() {
    const int status = Mat_Close(mat_);
    mat_ = nullptr;
    if (status != 0) throw HostError("writing " + file_.string() + " failed");
  }

 private:
  std::filesystem::path file_;
  mat_t* mat_;
};

}  // namespace

void writeMatFile(const std::filesystem::path& file, const RunRecord& record,
                  const std::vector<ZeroCrossingEvent>& events, const std::string& description) {
  PartialFile partial(file);
  {
    MatWriter mat(partial.temporary());
    const std::vector<double>& times = record.times();
    const size_t n = times.size();
    mat.write(doubles("tout", n, 1, times.data()));

    for (size_t s = 0; s < record.signals().size(); ++s) {
      const LoggedSignal& signal = record.signals()[s];
      const size_t width = static_cast<size_t>(signal.width);
      // Rows of the record become the columns of MATLAB's N x width values matrix.
      std::vector<double> columnMajor(n * width);
      const std::vector<double>& rows = record.values(s);
      for (size_t i = 0; i < n; ++i) {
        for (size_t e = 0; e < width; ++e) columnMajor[e * n + i] = rows[i * width + e];
      }
      const std::string name = signal.owner + "_" + signal.member;
      const std::string label = signal.owner + "." + signal.member;
      Var signals = structure(nullptr, {"values", "dimensions", "label"});
      setField(signals.get(), "values", doubles(nullptr, n, width, columnMajor.data()));
      const double dimensions = static_cast<double>(width);
      setField(signals.get(), "dimensions", doubles(nullptr, 1, 1, &dimensions));
      setField(signals.get(), "label", text(nullptr, label));
      Var logged = structure(name.c_str(), {"time", "signals", "blockName"});
      setField(logged.get(), "time", doubles(nullptr, n, 1, times.data()));
      setField(logged.get(), "signals", std::move(signals));
      setField(logged.get(), "blockName",
               text(nullptr, signal.plugin.empty() ? signal.owner
                                                   : signal.owner + " (" + signal.plugin + ")"));
      mat.write(std::move(logged));
    }

    std::vector<double> eventTimes, eventSignals, eventDirections;
    std::vector<std::string> eventInstances, eventPlugins;
    for (const ZeroCrossingEvent& e : events) {
      eventTimes.push_back(e.time);
      eventSignals.push_back(e.signal);
      eventDirections.push_back(e.direction);
      eventInstances.push_back(e.instance);
      eventPlugins.push_back(e.plugin);
    }
    Var crossings =
        structure("zeroCrossings", {"time", "instance", "plugin", "signal", "direction"});
    setField(crossings.get(), "time", doubles(nullptr, events.size(), 1, eventTimes.data()));
    setField(crossings.get(), "instance", stringCells(nullptr, eventInstances));
    setField(crossings.get(), "plugin", stringCells(nullptr, eventPlugins));
    setField(crossings.get(), "signal", doubles(nullptr, events.size(), 1, eventSignals.data()));
    setField(crossings.get(), "direction",
             doubles(nullptr, events.size(), 1, eventDirections.data()));
    mat.write(std::move(crossings));
    mat.write(text("description", description));
    mat.close();
  }
  partial.commit();
}

}  // namespace aeroloads
#else
namespace aeroloads {

// A build without matio (the Windows build) writes no MAT file and says so: a run that asks for
// one stops before it starts rather than finishing without it.
void writeMatFile(const std::filesystem::path& file, const RunRecord&,
                  const std::vector<ZeroCrossingEvent>&, const std::string&) {
  throw HostError(file.string() + ": this build writes no MAT files (built without matio); "
                  "set \"output\": {\"mat\": false}");
}

}  // namespace aeroloads
#endif
