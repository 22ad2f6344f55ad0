"""Plots and the HTML report of a run's results, taken from the results themselves: names, units,
meanings and station coordinates from signals.json, values from outputs.csv, the located zero
crossings from zero-crossings.csv, shear and bending from the run library (sfhost body-loads)."""
