/*
 * Sets up a block's port storage, with each input element first reading its own zeroed slot, and
 * supplies do-nothing defaults for the hooks a block may leave out.
 */
#include "library_block.h"

namespace aeroloads {

LibraryBlock::LibraryBlock(std::string name, std::vector<LibraryPort> inputs,
                           std::vector<LibraryPort> outputs)
    : name_(std::move(name)), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {
  for (const LibraryPort& port : inputs_) {
    inputValues_.emplace_back(port.width, 0.0);
    std::vector<const double*> pointers;
    // These addresses stay valid while inputValues_ grows, because moving an inner vector keeps
    // its heap buffer.
    for (const double& value : inputValues_.back()) pointers.push_back(&value);
    inputPtrs_.push_back(std::move(pointers));
  }
  for (const LibraryPort& port : outputs_) outputValues_.emplace_back(port.width, 0.0);
}

void LibraryBlock::inputOutputs(double, bool) {}

void LibraryBlock::derivatives(double, std::span<const double>, std::span<double>) const {}

bool LibraryBlock::majorStep(double, std::span<double>) { return false; }

}  // namespace aeroloads
