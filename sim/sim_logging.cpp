/*
 * Defines the simulator's logging category, with info messages and above enabled by default.
 */
#include "sim/sim_logging.h"

Q_LOGGING_CATEGORY(lcSim, "quorvel.sim", QtInfoMsg)
