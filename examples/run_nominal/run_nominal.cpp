// Runs a scenario through the aeroloads run library, keeping the logged values in memory (no
// result files), then calls one block directly; prints a few numbers of each.
//
//   run_nominal SCENARIO [INSTANCE.PORT ELEMENT]
//
// prints the run's major steps and located zero crossings, and the largest magnitude that
// element of that logged output reached at a major step, with its time (default: aero.force
// element 2, the normal force of the lumped block in the nominal flight, in N); then qbar_sf's
// dynamic pressure at sea level and 100 m/s (6125 Pa).
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "block_instance.h"
#include "host_error.h"
#include "plugin.h"
#include "run_scenario.h"

namespace {

/// Follows one element of one logged signal: its largest magnitude and when.
class PeakSink : public aeroloads::RunSink {
 public:
  PeakSink(std::string signal, int element) : signal_(std::move(signal)), element_(element) {}

  void begin(const std::vector<aeroloads::LoggedSignal>& signals) override {
    // A logged output is known by its port's name (aero.force) or number (aero.y1).
    for (const auto& s : signals) {
      const bool named = s.description != nullptr && s.owner + "." + s.description->name == signal_;
      if ((named || s.owner + "." + s.member == signal_) && element_ < s.width) {
        value_ = s.values + element_;
      }
    }
    if (value_ == nullptr)
      throw aeroloads::InputError("no logged element " + signal_ + "[" + std::to_string(element_) +
                                  "]");
  }
  void row(double t, aeroloads::RowKind kind) override {
    if (kind != aeroloads::RowKind::Major) return;
    if (std::fabs(*value_) > peak_) {
      peak_ = std::fabs(*value_);
      when_ = t;
    }
  }
  double peak() const { return peak_; }
  double when() const { return when_; }

 private:
  std::string signal_;
  int element_;
  const double* value_ = nullptr;
  double peak_ = 0.0;
  double when_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: run_nominal SCENARIO [INSTANCE.PORT ELEMENT]\n");
    return 2;
  }
  try {
    const aeroloads::Scenario scenario = aeroloads::readScenario(argv[1]);
    PeakSink peak(argc == 4 ? argv[2] : "aero.force", argc == 4 ? std::stoi(argv[3]) : 2);
    aeroloads::RunOptions options;
    options.pluginDir = PLUGIN_DIR;
    options.writeFiles = false;
    options.sink = &peak;
    const aeroloads::RunResult result = aeroloads::runScenario(scenario, options);
    std::printf("%s: %ld major steps, %zu zero crossings\n", scenario.name.c_str(),
                result.statistics.majorSteps, result.events.size());
    std::printf("peak |%s[%s]| = %.6g at t = %.6g s\n", argc == 4 ? argv[2] : "aero.force",
                argc == 4 ? argv[3] : "2", peak.peak(), peak.when());

    // One block, called once as the host calls it: density 1.225 kg/m3, airspeed 100 m/s.
    auto qbar = aeroloads::startBlock(
        aeroloads::Plugin::load(aeroloads::findPlugin("qbar_sf", PLUGIN_DIR)));
    const double inputs[] = {1.225, 100.0, 0.3, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int p = 0; p < qbar->numInputs(); ++p) qbar->input(p)[0] = inputs[p];
    if (!qbar->step(0.0, true)) throw aeroloads::HostError(qbar->errorStatus());
    std::printf("qbar_sf: dynamic pressure %.6g Pa\n", qbar->output(0)[0]);
    qbar->terminate();
  } catch (const aeroloads::InputError& e) {
    std::fprintf(stderr, "run_nominal: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "run_nominal: %s\n", e.what());
    return 1;
  }
  return 0;
}
