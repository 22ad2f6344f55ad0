// aeroloads._core.Block: a block started as sfhost trace starts it, then called N times at once
// through the one host call sequence (BlockInstance::step), its state carried from call to call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bindings.h"
#include "block_instance.h"
#include "host_error.h"
#include "number_text.h"
#include "plugin.h"

namespace py = pybind11;

namespace aeroloads::python {

namespace {

/// A float64 array with exactly `count` elements in C order, else ValueError naming `what`.
const double* elementsOf(const py::array& array, size_t count, const std::string& what) {
  // Nothing is converted: a float32 or a strided array is refused, since the loop in call walks
  // the memory as packed doubles. The dtype is compared by identity, which works because numpy
  // keeps one object for native float64.
  if (!array.dtype().is(py::dtype::of<double>()) || (array.flags() & py::array::c_style) == 0) {
    throw py::value_error(what + ": expected a C-contiguous float64 array");
  }
  // Only the total is checked, not the shape, so for N = 3 and width 2 a flat array of 6 passes as
  // well as a 3 x 2 one.
  if (static_cast<size_t>(array.size()) != count) {
    throw py::value_error(what + ": expected " + std::to_string(count) + " values, got " +
                          std::to_string(array.size()));
  }
  // The pointer is borrowed: the caller must keep the array alive while using it.
  return static_cast<const double*>(array.data());
}

// Keys for optional facts are added only when the port has them, so Python code has to test for
// "name", "elements", "element_units" or "stations" before reading them.
py::dict portInfo(const PortRecord& port, int index, bool input) {
  py::dict info;
  info["index"] = index;
  info["width"] = port.width;
  // A port without two dimensions is shown as a column, width x 1.
  info["rows"] = port.numDimensions == 2 ? port.dims[0] : port.width;
  info["columns"] = port.numDimensions == 2 ? port.dims[1] : 1;
  if (input) info["feedthrough"] = port.directFeedthrough != 0;
  if (const PortDescription* d = port.description) {
    info["name"] = d->name;
    info["unit"] = d->unit;
    info["meaning"] = d->meaning;
    // The description's arrays carry no length of their own. Each must have port.width entries, as
    // that many are read.
    if (d->elementNames != nullptr) {
      info["elements"] = std::vector<std::string>(d->elementNames, d->elementNames + port.width);
    }
    if (d->elementUnits != nullptr) {
      info["element_units"] =
          std::vector<std::string>(d->elementUnits, d->elementUnits + port.width);
    }
    if (d->stationCoordinates != nullptr) {
      info["stations"] =
          std::vector<double>(d->stationCoordinates, d->stationCoordinates + port.width);
    }
  }
  return info;
}

// Owns one started block and tracks whether it may still be called. It goes from open to ended
// once, through close or through an error in a step, and never back; going on needs a new Block.
class Block {
 public:
  Block(const std::string& block, const std::filesystem::path& pluginDir, bool fixedStep) {
    InstanceOptions options;
    // Python asks for a fixed step while the host option says variable step, hence the negation.
    // The default, fixed_step = False, gives a variable-step solver.
    options.variableStepSolver = !fixedStep;
    block_ = startBlock(Plugin::load(findPlugin(block, pluginDir)), options);
  }

  std::string name() const { return block_->plugin().name(); }
  std::filesystem::path file() const { return block_->plugin().file(); }

  py::list ports(bool input) const {
    py::list list;
    const int count = input ? block_->numInputs() : block_->numOutputs();
    for (int p = 0; p < count; ++p) {
      const SimStruct& record = block_->record();
      list.append(portInfo(input ? record.inputs[p] : record.outputs[p], p, input));
    }
    return list;
  }

  int zeroCrossingCount() const { return static_cast<int>(block_->zeroCrossingSignals().size()); }

  /// N calls: at times t[k], major steps where major[k]; inputs[p] is None (the port keeps its
  /// values) or N x width values. Returns the outputs (one N x width array per port) and the
  /// zero-crossing signals (N x count).
  py::tuple call(const py::array& t, const py::array& major, const py::list& inputs) {
    // stopped_ is set wherever open_ is cleared, so the error says whether the block was closed or
    // failed earlier.
    if (!open_) throw HostError(stopped_);
    // The length of t sets N, so the check of t below can only fail on its type or layout. With N
    // = 0 no step is made and the results have no rows.
    const size_t n = static_cast<size_t>(t.size());
    const double* times = elementsOf(t, n, "t");
    if (!major.dtype().is(py::dtype::of<bool>()) || major.size() != t.size() ||
        (major.flags() & py::array::c_style) == 0) {
      throw py::value_error("major: expected " + std::to_string(n) + " booleans");
    }
    const bool* majors = static_cast<const bool*>(major.data());
    const int ports = block_->numInputs();
    if (static_cast<int>(inputs.size()) != ports) {
      throw py::value_error("inputs: expected " + std::to_string(ports) + " entries, got " +
                            std::to_string(inputs.size()));
    }
    // A null entry marks a port given as None. It is skipped in every step, so it keeps what it
    // held, even from an earlier call.
    std::vector<const double*> in(ports, nullptr);
    for (int p = 0; p < ports; ++p) {
      if (inputs[p].is_none()) continue;
      // The array object made by the cast is gone after this line, but the inputs list still holds
      // the array, so the pointer stays good. All arguments are checked before the first step, so
      // a bad one leaves the block's state unmoved.
      in[p] = elementsOf(inputs[p].cast<py::array>(), n * block_->input(p).size(),
                         "inputs[" + std::to_string(p) + "]");
    }

    std::vector<py::array_t<double>> out;
    std::vector<double*> outData;
    for (int p = 0; p < block_->numOutputs(); ++p) {
      const auto width = static_cast<py::ssize_t>(block_->output(p).size());
      out.emplace_back(std::vector<py::ssize_t>{static_cast<py::ssize_t>(n), width});
      // The data pointers survive the growth of out, because moving an array object does not move
      // its buffer.
      outData.push_back(out.back().mutable_data());
    }
    const size_t zcCount = block_->zeroCrossingSignals().size();
    py::array_t<double> zc(
        std::vector<py::ssize_t>{static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(zcCount)});
    double* zcData = zc.mutable_data();

    for (size_t k = 0; k < n; ++k) {
      for (int p = 0; p < ports; ++p) {
        if (in[p] == nullptr) continue;
        const std::span<double> port = block_->input(p);
        // Row k starts at k times the width: for width 2, call 3 reads elements 6 and 7.
        std::copy_n(in[p] + k * port.size(), port.size(), port.begin());
      }
      // A failing step throws away the outputs of the calls before it, since the exception leaves
      // without returning them. The message is built before stop clears the error status it
      // quotes.
      if (!block_->step(times[k], majors[k])) {
        stop("call " + std::to_string(k) + " (t = " + formatDecimal(times[k]) +
             " s): " + block_->errorStatus());
      }
      // Copied after each step because the next one writes to the same ports.
      for (int p = 0; p < block_->numOutputs(); ++p) {
        const std::span<const double> port = block_->output(p);
        std::copy(port.begin(), port.end(), outData[p] + k * port.size());
      }
      const std::span<const double> zcs = block_->zeroCrossingSignals();
      std::copy(zcs.begin(), zcs.end(), zcData + k * zcCount);
    }
    py::list outputs;
    for (auto& array : out) outputs.append(std::move(array));
    return py::make_tuple(outputs, zc);
  }

  /// mdlTerminate; the block takes no further calls.
  void close() {
    // Makes a second close, or a close after an error, do nothing, so the block is not terminated
    // twice.
    if (!open_) return;
    block_->terminate();
    open_ = false;
    stopped_ = name() + " is closed";
  }

 private:
  /// A block that set its error status is terminated: its state is no longer one a host would
  /// go on from.
  [[noreturn]] void stop(const std::string& message) {
    block_->clearErrorStatus();
    block_->terminate();
    open_ = false;
    // Kept for later calls, which then repeat the first cause instead of only saying that the
    // block has ended.
    stopped_ = name() + " stopped at an error earlier (" + message + "); make a new Block";
    throw HostError(message);
  }

  std::unique_ptr<BlockInstance> block_;
  bool open_ = true;
  // Read only when open_ is false.
  std::string stopped_;
};

}  // namespace

void bindBlock(py::module_& m) {
  // The names given to py::arg are the keywords Python callers use, so renaming one breaks them.
  // The conversion of paths comes from pybind11/stl/filesystem.h, and that of the lists in
  // portInfo from pybind11/stl.h.
  py::class_<Block>(m, "Block")
      .def(py::init<const std::string&, const std::filesystem::path&, bool>(), py::arg("block"),
           py::arg("plugin_dir") = std::filesystem::path(), py::arg("fixed_step") = false)
      .def_property_readonly("name", &Block::name)
      .def_property_readonly("file", &Block::file)
      .def("ports", &Block::ports, py::arg("input"))
      .def_property_readonly("zero_crossing_count", &Block::zeroCrossingCount)
      .def("call", &Block::call, py::arg("t"), py::arg("major"), py::arg("inputs"))
      .def("close", &Block::close);
}

}  // namespace aeroloads::python
