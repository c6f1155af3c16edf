// Small helpers shared by the tests of libtvGeneral.so.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TakeText.h"
#include "ProgramHome.h"
#include "TestSupport.h"

namespace testsupport {

}  // namespace testsupport
