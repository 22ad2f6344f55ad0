// The parts of the aeroloads._core module, each binding one capability of the host.
#pragma once

#include <pybind11/pybind11.h>

namespace aeroloads::python {

/// aeroloads._core.Block: one block called as sfhost trace calls it.
void bindBlock(pybind11::module_& module);

/// aeroloads._core.run: a scenario run by the run library, its logged values kept in memory.
void bindRun(pybind11::module_& module);

/// aeroloads._core.Campaign, run_case, CampaignStore: dispersion campaigns case by case.
void bindCampaign(pybind11::module_& module);

/// aeroloads._core.library_blocks: the host's library blocks and their parameters.
void bindLibrary(pybind11::module_& module);

/// aeroloads._core.body_loads: shear and bending along the body (the run library's sums).
void bindBodyLoads(pybind11::module_& module);

}  // namespace aeroloads::python
