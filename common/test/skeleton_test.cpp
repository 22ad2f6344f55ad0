// The block skeleton and the host binding, through a loaded plug-in (qbar_sf): every message a
// block hands to the host, the life of a block from binding to terminate, and the failure paths
// the host can provoke.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

#include "block_instance.h"
#include "host_error.h"
#include "testing.h"

namespace aeroloads {
namespace {

using testing::loadBuiltPlugin;

// The block's name as it stands inside the host's messages, quotation marks included. The expected
// texts below are spliced around it and compared whole, so any change of wording fails the test.
const std::string kQuotedName = "MEX level2 S-function \"qbar_sf\"";

/// A host-owned scalar argument.
struct Scalar {
  // Every element gets the same v. A size of 0 by 0 makes an empty matrix and the loop writes
  // nothing, while 2 by 1 gives two equal values, so that the element count alone sets it apart
  // from a proper flag.
  explicit Scalar(double v, size_t m = 1, size_t n = 1) : a(mxCreateDoubleMatrix(m, n, mxREAL)) {
    for (size_t i = 0; i < m * n; ++i) mxGetPr(a)[i] = v;
  }
  ~Scalar() { mxDestroyArray(a); }
  // Freed by the destructor, so a pointer taken from it, as the case table of the first test does,
  // is good only while the Scalar lives.
  mxArray* a;
};

// Returns the message of the call, empty when the call is accepted. The argument array has four
// entries whatever nrhs says: with nrhs = 3 the flag is still there, but the plug-in is told of
// the three empty matrices alone.
std::string commandLineCall(int nlhs, int nrhs, const mxArray* flag) {
  Scalar empty(0.0, 0, 0);
  const mxArray* prhs[4] = {empty.a, empty.a, empty.a, flag};
  return callMexFunction(*loadBuiltPlugin("qbar_sf"), nlhs, nrhs, prhs);
}

TEST(HostBinding, CommandLineMisuseMessages) {
  // These must outlive the table, which holds bare pointers to them. 1.5, NaN and the two-element
  // array share one refusal; 3.0 gets past the integer test and meets the one for unknown flags.
  Scalar zero(0.0), fraction(1.5), nan(std::nan("")), pair(0.0, 2, 1), three(3.0);
  struct Case {
    const char* what;
    int nlhs;
    int nrhs;
    const mxArray* flag;
    std::string message;
  } cases[] = {
      {"three arguments", 0, 3, zero.a,
       kQuotedName + " must be called with at least 4 right hand arguments"},
      {"two outputs", 2, 4, zero.a, kQuotedName + " called with too many left hand arguments"},
      {"fractional flag", 1, 4, fraction.a,
       "The 4th right hand argument, FLAG, passed to " + kQuotedName + " must be an integer"},
      {"NaN flag", 1, 4, nan.a,
       "The 4th right hand argument, FLAG, passed to " + kQuotedName + " must be an integer"},
      {"flag not a scalar", 1, 4, pair.a,
       "The 4th right hand argument, FLAG, passed to " + kQuotedName + " must be an integer"},
      {"flag 3", 1, 4, three.a, "Invalid flag passed to " + kQuotedName},
      {"a proper size query", 1, 4, zero.a, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commandLineCall(c.nlhs, c.nrhs, c.flag), c.message) << c.what;
  }
}

TEST(HostBinding, BindingUnderAnotherFileNameIsRefused) {
  // The process id in the directory's name keeps test processes that run at the same time from
  // overwriting or removing each other's copy.
  const auto dir =
      std::filesystem::temp_directory_path() / ("renamed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Just the stem differs from the built plug-in. The platform's extension is kept, so the copy
  // still loads and the refusal comes from the name check in bind.
  const auto copy = dir / ("dynamic_pressure_sf" + pluginExtension());
  std::filesystem::copy_file(loadBuiltPlugin("qbar_sf")->file(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  {
    // The block (and with it the loaded copy) goes before the directory: Windows keeps a loaded
    // DLL from being removed.
    BlockInstance block(Plugin::load(copy));
    try {
      block.bind();
      // ADD_FAILURE records the failure and goes on, so the directory is still removed at the end
      // of the test.
      ADD_FAILURE() << "binding under another name succeeded";
    } catch (const HostError& e) {
      EXPECT_STREQ(
          e.what(),
          "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME qbar_sf\", "
          "whereas name of the S-function MEX file is \"dynamic_pressure_sf\". The source "
          "needs to be updated");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(HostBinding, MethodCodesReachTheMethodsAndRefuseTheRest) {
  // One started block serves all the codes in turn, so a refused code must leave it fit for the
  // calls that follow, down to the outputs and terminate at the end.
  auto block = testing::startedBlock("qbar_sf");
  struct Case {
    int code;
    const char* message;
  } cases[] = {
      {SS_CALL_MDL_INITIALIZE_CONDITIONS, "Unexpected call to mdlInitializeConditions"},
      {SS_CALL_MDL_DERIVATIVES, "Unexpected call to mdlDerivatives"},
      {SS_CALL_MDL_PROJECTION, "Unexpected call to mdlProjection"},
      {999, "Invalid flag encountered in the host"},
      {0, "Invalid flag encountered in the host"},
      {SS_CALL_MDL_ZERO_CROSSINGS,
       "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
       "mdlZeroCrossings routine"},
      {SS_CALL_MDL_GET_TIME_OF_NEXT_VAR_HIT,
       "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
       "mdlGetTimeOfNextVarHit routine"},
      {SS_CALL_MDL_OUTPUTS, nullptr},
      {SS_CALL_MDL_UPDATE, nullptr},
  };
  for (const auto& c : cases) {
    // Clears the message of the case before, so that what is read below comes from this code
    // alone. The two accepted codes stand right after refused ones and would otherwise be judged
    // by a stale message.
    block->clearErrorStatus();
    block->callByCode(c.code);
    if (c.message == nullptr) {
      EXPECT_EQ(block->errorStatus(), nullptr) << c.code;
    } else {
      ASSERT_NE(block->errorStatus(), nullptr) << c.code;
      EXPECT_STREQ(block->errorStatus(), c.message) << c.code;
    }
  }
  // Outputs through the method code compute the same as through the pointer.
  block->clearErrorStatus();
  block->input(0)[0] = 1.25;
  block->input(1)[0] = 80.0;
  block->callByCode(SS_CALL_MDL_OUTPUTS);
  // The inputs are chosen so that each step is exact in binary: 0.5 * 1.25 = 0.625, times 80 is
  // 50, times 80 is 4000. That is why plain equality can be asked for instead of a tolerance.
  EXPECT_EQ(block->output(0)[0], (0.5 * 1.25 * 80.0) * 80.0);
  block->callByCode(SS_CALL_MDL_TERMINATE);
  EXPECT_EQ(block->record().userData, nullptr);
}

TEST(BlockLife, StartAllocatesRegistersChecksumsAndTerminateFreesOnce) {
  BlockInstance block(loadBuiltPlugin("qbar_sf"));
  block.bind();
  block.initializeSampleTimes();
  // Read before start so that the nonzero value found after it can be put down to start and not to
  // binding.
  EXPECT_EQ(ssGetChecksumVal(&block.record(), 0), 0U) << "no checksum before start";
  EXPECT_EQ(block.record().sampleTimes[0], 0.0);
  EXPECT_EQ(block.record().offsetTimes[0], 0.0);
  ASSERT_TRUE(block.start());
  // The test doesn't know the plug-in's instance type and reads it as a row of pointers. This
  // relies on the record beginning with at least three of them, the BlockSignals pointer first; a
  // change of that layout must be followed here.
  auto* instance = static_cast<void**>(block.record().userData);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance[0], nullptr) << "qbar_sf has no BlockSignals";
  EXPECT_EQ(instance[1], nullptr);
  EXPECT_EQ(instance[2], nullptr);
  EXPECT_NE(ssGetChecksumVal(&block.record(), 0), 0U);
  EXPECT_EQ(block.record().parameterRecord, nullptr);
  block.terminate();
  EXPECT_EQ(block.record().userData, nullptr);
  block.terminate();  // a second terminate finds nothing to free
  EXPECT_EQ(block.record().userData, nullptr);
}

TEST(BlockLife, FixedStepSolverIsRefusedAndNothingIsAllocated) {
  InstanceOptions fixedStep;
  fixedStep.variableStepSolver = false;
  BlockInstance block(loadBuiltPlugin("qbar_sf"), fixedStep);
  block.bind();
  block.initializeSampleTimes();
  // A refusal in start comes back as false with the message on the block, unlike one in bind,
  // which throws HostError.
  EXPECT_FALSE(block.start());
  EXPECT_STREQ(block.errorStatus(),
               "This generated S-function cannot be used in a simulation with "
               "a solver type of fixed-step because this S-function was created from a model with "
               "solver type of variable-step solver and it has continuous time blocks. See the "
               "Solver page of the simulation parameters dialog.");
  EXPECT_EQ(block.record().userData, nullptr);
  EXPECT_EQ(ssGetChecksumVal(&block.record(), 0), 0U);
  block.terminate();  // frees nothing
  EXPECT_EQ(block.record().userData, nullptr);
}

TEST(BlockLife, RefusedInstanceAllocationSetsTheMessageAndRegistersNoChecksums) {
  InstanceOptions options;
  // Allocations are counted from 1, so this refuses the very first one, the instance data itself.
  // The later airdata_sf test uses 2 to let that one through.
  options.faults.failAllocationAt = 1;
  BlockInstance block(loadBuiltPlugin("qbar_sf"), options);
  block.bind();
  EXPECT_FALSE(block.start());
  EXPECT_STREQ(block.errorStatus(), "memory allocation error in generated S-Function");
  EXPECT_EQ(block.record().userData, nullptr);
  // Looks at the last of the four checksum words, where the other tests look at the first.
  EXPECT_EQ(ssGetChecksumVal(&block.record(), 3), 0U);
  // With userData still null, terminate has to cope with a block that never got its instance data.
  block.terminate();
}

TEST(Registration, FollowsTheDeclarationAndClearsTheModelFlags) {
  BlockInstance block(loadBuiltPlugin("qbar_sf"));
  block.bind();
  const SimStruct& S = block.record();
  EXPECT_EQ(ssGetVersion(&S), SIMSTRUCT_VERSION_LEVEL2);
  // The mask keeps the two lowest bits; the test says nothing about the others.
  EXPECT_EQ(ssGetModelFlags(&S) & 0x3U, 0U);
  EXPECT_EQ(ssGetOptions(&S), 0x900U);
  EXPECT_EQ(ssGetSizeEntry(&S, SIZE_PORT_BASED), 1);
  EXPECT_EQ(S.numSampleTimes, 1);
  for (int p = 0; p < block.numOutputs(); ++p) {
    EXPECT_EQ(S.outputs[p].dataType, SS_DOUBLE);
    EXPECT_EQ(S.outputs[p].optimOpts, 1);
  }
  for (int p = 0; p < block.numInputs(); ++p) {
    // Ports count from 0, so the sixth input is the one without direct feedthrough: the host may
    // compute the outputs before that input is known. The sizes-only test expects the same
    // pattern.
    EXPECT_EQ(S.inputs[p].directFeedthrough, p == 5 ? 0 : 1) << p;
    EXPECT_EQ(S.inputs[p].overwritable, 0);
    EXPECT_EQ(S.inputs[p].optimOpts, 0);
  }
}

TEST(Registration, SizesOnlyModeSetsWidthsFeedthroughAndSampleTimesButNoDataTypes) {
  InstanceOptions sizesOnly;
  sizesOnly.simMode = SS_SIMMODE_SIZES_CALL_ONLY;
  BlockInstance block(loadBuiltPlugin("qbar_sf"), sizesOnly);
  block.bind();
  const SimStruct& S = block.record();
  // ASSERT, because the loops below index a fixed ten outputs and eight inputs and would run past
  // the port arrays if there were fewer.
  ASSERT_EQ(block.numOutputs(), 10);
  ASSERT_EQ(block.numInputs(), 8);
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(S.outputs[p].width, 1);
    // The mark of a port whose type was not set. In a full registration the same outputs read
    // SS_DOUBLE.
    EXPECT_EQ(S.outputs[p].dataType, DYNAMICALLY_TYPED);
    EXPECT_EQ(S.outputs[p].sampleTime, 0.0);
    EXPECT_EQ(S.outputs[p].offsetTime, 0.0);
  }
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(S.inputs[p].dataType, DYNAMICALLY_TYPED);
    EXPECT_EQ(S.inputs[p].directFeedthrough, p == 5 ? 0 : 1);
    EXPECT_EQ(S.inputs[p].sampleTime, 0.0);
  }
}

TEST(Registration, ARefusedSetterEndsTheSizesMethodWithTheHostsError) {
  struct Case {
    const char* setter;
    int outputPorts;
    int inputPorts;
  } cases[] = {
      {"ssSetNumOutputPorts", 0, 0},
      {"ssSetOutputPortVectorDimension", 10, 0},
      {"ssSetNumInputPorts", 10, 0},
      {"ssSetInputPortVectorDimension", 10, 8},
  };
  for (const auto& c : cases) {
    InstanceOptions options;
    options.faults.failingSetter = c.setter;
    BlockInstance block(loadBuiltPlugin("qbar_sf"), options);
    EXPECT_THROW(block.bind(), HostError) << c.setter;
    // The record can still be read after bind has thrown, and it keeps what was registered before
    // the refusal.
    const SimStruct& S = block.record();
    EXPECT_EQ(ssGetNumOutputPorts(&S), c.outputPorts) << c.setter;
    EXPECT_EQ(ssGetNumInputPorts(&S), c.inputPorts) << c.setter;
    EXPECT_EQ(ssGetSizeEntry(&S, SIZE_PORT_BASED), 0) << "later registrations are skipped";
    EXPECT_EQ(ssGetOptions(&S), 0U) << c.setter;
    EXPECT_STREQ(block.errorStatus(), "The host refused a registration setter");
  }
}

TEST(Registration, DialogParametersGivenByTheHostEndRegistrationBeforeTheOptions) {
  InstanceOptions options;
  options.dialogParamsGiven = 1;
  BlockInstance block(loadBuiltPlugin("qbar_sf"), options);
  try {
    block.bind();
    ADD_FAILURE() << "a parameter count mismatch was accepted";
  } catch (const HostError& e) {
    EXPECT_STREQ(e.what(), "qbar_sf expects 0 dialog parameters, 1 given");
  }
  // Options are registered after the parameter count is checked, so zero here shows that
  // registration stopped at the mismatch.
  EXPECT_EQ(ssGetOptions(&block.record()), 0U);
}

TEST(SizeQuery, ReturnsTheRegistrationWithTheSizeQueryOptionBit) {
  const auto plugin = loadBuiltPlugin("qbar_sf");
  const auto sizes = querySizes(*plugin, {});
  // ASSERT, because the entries are read by index below.
  ASSERT_EQ(sizes.size(), 38U);
  EXPECT_EQ(sizes[SIZE_OUTPUT_PORTS], 10);
  EXPECT_EQ(sizes[SIZE_INPUT_PORTS], 8);
  EXPECT_EQ(sizes[SIZE_SAMPLE_TIMES], 1);
  EXPECT_EQ(sizes[SIZE_PORT_BASED], 1);
  // Together 0x2900. The 0x900 part is what the block registers, as on a bound block; 0x2000 comes
  // with the query, which is why it stays when the block returns early.
  EXPECT_EQ(sizes[SIZE_OPTIONS], 0x900 | 0x2000);
  // The four checksum words are zero, as they are on a bound block before start.
  for (int i = SIZE_CHECKSUM0; i < SIZE_CHECKSUM0 + 4; ++i) EXPECT_EQ(sizes[i], 0) << i;
  // With a dialog parameter the block returns before registering its options.
  EXPECT_EQ(querySizes(*plugin, {3.0})[SIZE_OPTIONS], 0x2000);
}

// airdata_sf has work vectors and a BlockSignals record, so it shows the failure paths that
// qbar_sf cannot.
TEST(BlockLife, RefusedBlockSignalsAllocationLeavesTheInstanceDataAlone) {
  InstanceOptions options;
  options.faults.failAllocationAt = 2;  // InstanceData succeeds, BlockSignals fails
  BlockInstance block(testing::loadBuiltPlugin("airdata_sf"), options);
  block.bind();
  EXPECT_FALSE(block.start());
  EXPECT_STREQ(block.errorStatus(), "memory allocation error in generated S-Function");
  // Start failed, yet the record still points to the instance data, unlike after a refused first
  // allocation. Terminate must therefore be called even when start returned false, or that memory
  // is lost.
  auto* instance = static_cast<void**>(block.record().userData);
  ASSERT_NE(instance, nullptr) << "InstanceData stays on the record";
  EXPECT_EQ(instance[0], nullptr);
  EXPECT_EQ(ssGetChecksumVal(&block.record(), 0), 0U) << "no checksums after a failed start";
  block.terminate();  // frees InstanceData alone (valgrind checks nothing is left)
  EXPECT_EQ(block.record().userData, nullptr);
}

TEST(Registration, AHostWithoutTheWorkCountOperationEndsRegistration) {
  InstanceOptions options;
  // Here the host lacks the operation altogether, and the message names it. The second half of the
  // test has the operation present but refusing; both must end registration before the options.
  options.faults.noDWorkCountOperation = true;
  BlockInstance block(testing::loadBuiltPlugin("airdata_sf"), options);
  EXPECT_THROW(block.bind(), HostError);
  EXPECT_STREQ(block.errorStatus(), "This host provides no ssSetNumDWork");
  EXPECT_EQ(ssGetNumDWork(&block.record()), 0);
  EXPECT_EQ(ssGetOptions(&block.record()), 0U);

  InstanceOptions refused;
  refused.faults.failingSetter = "ssSetNumDWork";
  BlockInstance second(testing::loadBuiltPlugin("airdata_sf"), refused);
  EXPECT_THROW(second.bind(), HostError);
  // The three input ports are already on the record when the work vectors are refused.
  EXPECT_EQ(ssGetNumInputPorts(&second.record()), 3) << "ports come before the work vectors";
  EXPECT_EQ(ssGetOptions(&second.record()), 0U);
}

}  // namespace
}  // namespace aeroloads
