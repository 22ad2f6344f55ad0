"""aeroloads: the aerodynamic-loads blocks and their host, from Python.

Call one block the way the host calls it::

    import numpy as np
    import aeroloads

    qbar = aeroloads.Block("qbar_sf")
    out = qbar.outputs(0.0, [1.225, 100.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0])

or run a whole scenario and read every logged signal back as arrays::

    result = aeroloads.run("scenarios/nominal-flight.json")
    result.time, result["aero.y1"], result.events, result.to_pandas()

A scenario places the host's library blocks (gain, product, sum) beside the plug-ins, each an
instance ``{"library": "gain", "parameters": {...}, "inputs": [...]}``;
``aeroloads.library_blocks()`` says which there are and what parameters they take.

Turn per-station loads into shear and bending along the body::

    stations = aeroloads.Block("lumpload_sf").input_ports[0].stations
    diagram = aeroloads.body_loads(stations, result["normal.stationNormalLoad"])

Errors carry the host's messages: ScenarioError (a ValueError) for input the host cannot take,
BlockError (a RuntimeError) for a failure a block or the host reports.
"""

from . import _core
from ._block import Block, Outputs, Port
from ._body_loads import BodyLoads, body_loads
from ._library import LibraryBlockInfo, LibraryParameter, library_blocks
from ._location import PLUGIN_DIR as _PLUGIN_DIR
from ._run import Result, RunStatistics, SignalInfo, ZeroCrossing, run
from ._campaign_file import CampaignEnvelope, CampaignPeak, CampaignResults, read_campaign
from .campaign import campaign

ScenarioError = _core.ScenarioError
BlockError = _core.BlockError

# Block names are found in plugin_dir, then AEROLOADS_PLUGIN_PATH, then the plug-ins that came
# with this package.
_core.set_installed_plugin_directory(_PLUGIN_DIR)

__all__ = [
    "Block",
    "BlockError",
    "BodyLoads",
    "CampaignEnvelope",
    "CampaignPeak",
    "CampaignResults",
    "LibraryBlockInfo",
    "LibraryParameter",
    "Outputs",
    "Port",
    "Result",
    "RunStatistics",
    "ScenarioError",
    "SignalInfo",
    "ZeroCrossing",
    "body_loads",
    "campaign",
    "library_blocks",
    "read_campaign",
    "run",
]
