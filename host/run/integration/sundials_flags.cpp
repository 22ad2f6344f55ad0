/*
 * Turns the return flags of ARKODE and CVODE into text for error messages, giving the symbolic
 * name followed by a plain explanation in brackets. Each library has its own table, because the
 * same number can stand for different failures in the two. The two public functions pick the table
 * and share one search, which falls back to the bare number for a flag without a row.
 */
#include "sundials_flags.h"

#include <arkode/arkode.h>
#include <cvode/cvode.h>

#include <span>

namespace aeroloads {

namespace {

// Both texts point to string literals, which last for the whole program, so the tables can be
// compile-time constants and hold nothing to release.
struct FlagText {
  int flag;
  const char* name;
  // Placed inside brackets after the name, so it is written as a phrase without a capital or a
  // full stop.
  const char* meaning;
};

// The failures a run can meet; the rest (mass matrices, inner steppers, projections) belong to
// features this host does not use.
constexpr FlagText kArkodeFlags[] = {
    {ARK_TOO_MUCH_WORK, "ARK_TOO_MUCH_WORK",
     "too many internal steps before the stop time: the states change faster than the "
     "maximum step count allows"},
    {ARK_TOO_MUCH_ACC, "ARK_TOO_MUCH_ACC",
     "the tolerances ask for more accuracy than double precision gives at this time"},
    {ARK_ERR_FAILURE, "ARK_ERR_FAILURE",
     "the error test failed repeatedly, or at the minimum step: the derivatives may be "
     "discontinuous, non-finite or stiff (try solver.method \"bdf\")"},
    {ARK_RHSFUNC_FAIL, "ARK_RHSFUNC_FAIL", "the derivatives could not be evaluated"},
    {ARK_FIRST_RHSFUNC_ERR, "ARK_FIRST_RHSFUNC_ERR", "the derivatives failed at the first call"},
    {ARK_REPTD_RHSFUNC_ERR, "ARK_REPTD_RHSFUNC_ERR", "the derivatives failed repeatedly"},
    {ARK_UNREC_RHSFUNC_ERR, "ARK_UNREC_RHSFUNC_ERR",
     "the derivatives failed and the step could not be retried"},
    {ARK_RTFUNC_FAIL, "ARK_RTFUNC_FAIL", "the root functions could not be evaluated"},
    {ARK_MEM_FAIL, "ARK_MEM_FAIL", "out of memory"},
    {ARK_MEM_NULL, "ARK_MEM_NULL", "the integrator was not created"},
    {ARK_ILL_INPUT, "ARK_ILL_INPUT", "an argument is out of its range"},
    {ARK_NO_MALLOC, "ARK_NO_MALLOC", "the integrator was not initialised"},
    {ARK_BAD_K, "ARK_BAD_K", "the derivative order asked of the dense output is out of range"},
    {ARK_BAD_T, "ARK_BAD_T", "the time asked of the dense output is outside the last step"},
    {ARK_BAD_DKY, "ARK_BAD_DKY", "no vector for the dense output"},
    {ARK_TOO_CLOSE, "ARK_TOO_CLOSE", "the stop time is too close to the start time"},
    {ARK_VECTOROP_ERR, "ARK_VECTOROP_ERR", "a vector operation failed"},
    {ARK_INTERP_FAIL, "ARK_INTERP_FAIL", "the dense output could not be built"},
    {ARK_INVALID_TABLE, "ARK_INVALID_TABLE", "the Butcher table is not valid"},
    {ARK_CONTEXT_ERR, "ARK_CONTEXT_ERR", "the SUNDIALS context is missing or wrong"},
};

// Has rows for the Newton iteration, the Jacobian and the linear solve, which the explicit method
// does not have. The text for repeated error test failures differs as well: ARKODE's suggests
// switching to "bdf", which would be no help to a run that already uses it. Flags of CVODE's
// linear solver interface (CVLS) must not be looked up here, since their numbers overlap these;
// the BDF stepper reports them by number itself.
constexpr FlagText kCvodeFlags[] = {
    {CV_TOO_MUCH_WORK, "CV_TOO_MUCH_WORK",
     "too many internal steps before the stop time: the states change faster than the "
     "maximum step count allows"},
    {CV_TOO_MUCH_ACC, "CV_TOO_MUCH_ACC",
     "the tolerances ask for more accuracy than double precision gives at this time"},
    {CV_ERR_FAILURE, "CV_ERR_FAILURE",
     "the error test failed repeatedly, or at the minimum step: the derivatives may be "
     "discontinuous or non-finite"},
    {CV_CONV_FAILURE, "CV_CONV_FAILURE",
     "the Newton iteration failed to converge repeatedly, or at the minimum step"},
    {CV_LINIT_FAIL, "CV_LINIT_FAIL", "the dense linear solver could not be initialised"},
    {CV_LSETUP_FAIL, "CV_LSETUP_FAIL",
     "the Jacobian could not be formed or factored (its difference quotients call the "
     "derivatives, which may have failed)"},
    {CV_LSOLVE_FAIL, "CV_LSOLVE_FAIL", "the dense linear solve failed"},
    {CV_RHSFUNC_FAIL, "CV_RHSFUNC_FAIL", "the derivatives could not be evaluated"},
    {CV_FIRST_RHSFUNC_ERR, "CV_FIRST_RHSFUNC_ERR", "the derivatives failed at the first call"},
    {CV_REPTD_RHSFUNC_ERR, "CV_REPTD_RHSFUNC_ERR", "the derivatives failed repeatedly"},
    {CV_UNREC_RHSFUNC_ERR, "CV_UNREC_RHSFUNC_ERR",
     "the derivatives failed and the step could not be retried"},
    {CV_RTFUNC_FAIL, "CV_RTFUNC_FAIL", "the root functions could not be evaluated"},
    {CV_NLS_INIT_FAIL, "CV_NLS_INIT_FAIL", "the Newton solver could not be initialised"},
    {CV_NLS_SETUP_FAIL, "CV_NLS_SETUP_FAIL", "the Newton solver's set-up failed"},
    {CV_NLS_FAIL, "CV_NLS_FAIL", "the Newton solver failed"},
    {CV_MEM_FAIL, "CV_MEM_FAIL", "out of memory"},
    {CV_MEM_NULL, "CV_MEM_NULL", "the integrator was not created"},
    {CV_ILL_INPUT, "CV_ILL_INPUT", "an argument is out of its range"},
    {CV_NO_MALLOC, "CV_NO_MALLOC", "the integrator was not initialised"},
    {CV_BAD_K, "CV_BAD_K", "the derivative order asked of the dense output is out of range"},
    {CV_BAD_T, "CV_BAD_T", "the time asked of the dense output is outside the last step"},
    {CV_BAD_DKY, "CV_BAD_DKY", "no vector for the dense output"},
    {CV_TOO_CLOSE, "CV_TOO_CLOSE", "the stop time is too close to the start time"},
    {CV_VECTOROP_ERR, "CV_VECTOROP_ERR", "a vector operation failed"},
    {CV_CONTEXT_ERR, "CV_CONTEXT_ERR", "the SUNDIALS context is missing or wrong"},
};

// Takes a span so that tables of different lengths share one search. The rows are tried in order
// and the first match is returned: ARK_MEM_FAIL gives "ARK_MEM_FAIL (out of memory)". A linear
// search is enough for tables this short.
std::string describe(std::span<const FlagText> table, int flag) {
  for (const FlagText& entry : table) {
    if (entry.flag == flag) return std::string(entry.name) + " (" + entry.meaning + ")";
  }
  // The number is kept so that the failure can still be looked up in the SUNDIALS headers; a flag
  // of -99 without a row would read "flag -99 (a failure this host does not name)".
  return "flag " + std::to_string(flag) + " (a failure this host does not name)";
}

}  // namespace

// Expects a flag from an ARKODE call; one from CVODE could match a row with another meaning, or
// none at all.
std::string describeArkodeFlag(int flag) { return describe(kArkodeFlags, flag); }

// The counterpart for flags returned by CVODE's own functions, used by the BDF stepper's
// describe().
std::string describeCvodeFlag(int flag) { return describe(kCvodeFlags, flag); }

}  // namespace aeroloads
