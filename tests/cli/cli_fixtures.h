#pragma once
// The small synthetic face database the command-line tests run experiments on.
#include "synthetic_database.h"
