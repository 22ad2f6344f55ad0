// aeroloads._core.library_blocks: the host's library blocks as the registry declares them, for
// a scenario built in Python ("library": NAME, "parameters": {...}).
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "library_block.h"

namespace py = pybind11;

namespace aeroloads::python {

void bindLibrary(py::module_& m) {
  m.def(
      "library_blocks",
      [] {
        py::list blocks;
        for (const LibraryBlockInfo& info : libraryBlocks()) {
          py::list parameters;
          for (const LibraryParameter& p : info.parameters) {
            // The default as JSON text ("" for a parameter that must be given): the package
            // reads it.
            parameters.append(py::make_tuple(p.name, p.unit, p.meaning, p.defaultValue));
          }
          blocks.append(py::make_tuple(info.name, info.summary, parameters));
        }
        return blocks;
      },
      "Every library block: (name, summary, [(name, unit, meaning, default JSON), ...]).");
}

}  // namespace aeroloads::python
