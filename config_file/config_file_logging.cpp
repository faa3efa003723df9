/*
 * Defines the configuration file logging category, which shows messages from info level up.
 */
#include "config_file/config_file_logging.h"

Q_LOGGING_CATEGORY(lcConfigFile, "quorvel.configfile", QtInfoMsg)
