// aeroloads._core.body_loads: shear and bending along the body, by the run library's own sums
// (the numbers sfhost body-loads and the report give), for one load distribution or many.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <limits>
#include <span>
#include <string>

#include "bindings.h"
#include "body_loads.h"

namespace py = pybind11;

namespace aeroloads::python {

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// Shear and bending of each row of `loads` (rows x stations) at `positions`, over the leading
/// `active[row]` stations; the stations beyond are NaN: no body there at that time.
py::tuple bodyLoads(
    const Array& positions, const Array& loads,
    const py::array_t<long long, py::array::c_style | py::array::forcecast>& active) {
  if (positions.ndim() != 1) throw py::value_error("positions: expected a 1-D array");
  if (loads.ndim() != 2) throw py::value_error("loads: expected a 2-D array (rows x stations)");
  const py::ssize_t stations = positions.shape(0);
  const py::ssize_t rows = loads.shape(0);
  if (loads.shape(1) != stations) {
    throw py::value_error("loads: " + std::to_string(loads.shape(1)) + " stations per row, but " +
                          std::to_string(stations) + " positions");
  }
  if (active.ndim() != 1 || active.shape(0) != rows) {
    throw py::value_error("active: expected one station count per row");
  }
  Array shear({rows, stations});
  Array bending({rows, stations});
  const double* x = positions.data();
  for (py::ssize_t r = 0; r < rows; ++r) {
    const long long n = active.at(r);
    if (n < 0 || n > stations) {
      throw py::value_error("active[" + std::to_string(r) + "]: " + std::to_string(n) +
                            " stations, expected 0 to " + std::to_string(stations));
    }
    const size_t count = static_cast<size_t>(n);
    const BodyLoadDiagram d = bodyLoadDiagram(std::span<const double>(x, count),
                                              std::span<const double>(loads.data(r, 0), count));
    double* s = shear.mutable_data(r, 0);
    double* b = bending.mutable_data(r, 0);
    for (py::ssize_t k = 0; k < stations; ++k) {
      const bool on = static_cast<size_t>(k) < count;
      s[k] = on ? d.shear[k] : std::numeric_limits<double>::quiet_NaN();
      b[k] = on ? d.bending[k] : std::numeric_limits<double>::quiet_NaN();
    }
  }
  return py::make_tuple(shear, bending);
}

}  // namespace

void bindBodyLoads(py::module_& module) {
  module.def("body_loads", &bodyLoads, py::arg("positions"), py::arg("loads"), py::arg("active"),
             "Shear and bending (rows x stations) of point loads at the station positions.");
}

}  // namespace aeroloads::python
