// The return flags of ARKODE and CVODE in words, for the messages of a failed integration.
#pragma once

#include <string>

namespace aeroloads {

/// "ARK_TOO_MUCH_WORK (...what it means...)" for an ARKODE flag.
std::string describeArkodeFlag(int flag);

/// "CV_CONV_FAILURE (...what it means...)" for a CVODE flag.
std::string describeCvodeFlag(int flag);

}  // namespace aeroloads
