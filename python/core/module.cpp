// aeroloads._core: the engine and the run library for Python. The pure-Python package around it
// (python/aeroloads) turns these plain results into the documented objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include "bindings.h"
#include "host_error.h"
#include "plugin.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m) {
  m.doc() = "The aeroloads host: blocks called one by one, scenarios run to results.";
  // The host's two kinds of error, with its messages: input it cannot take, and a failure that a
  // block (or the host itself) reports.
  py::register_exception<aeroloads::InputError>(m, "ScenarioError", PyExc_ValueError);
  py::register_exception<aeroloads::HostError>(m, "BlockError", PyExc_RuntimeError);
  m.def("set_installed_plugin_directory", &aeroloads::setInstalledPluginDirectory,
        "The plug-in directory searched last for a block name.");
  m.def("plugin_search_path", &aeroloads::pluginSearchPath, py::arg("plugin_dir") = "",
        "The directories searched for a block name, in order.");
  aeroloads::python::bindBlock(m);
  aeroloads::python::bindRun(m);
  aeroloads::python::bindCampaign(m);
  aeroloads::python::bindBodyLoads(m);
  aeroloads::python::bindLibrary(m);
}
