// The messages of the unit tests begin as the motor test's do.
#include "errormsg.h"

const char programname[] = "steptest";
