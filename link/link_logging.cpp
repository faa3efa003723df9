/*
 * Defines the link's logging category; debug messages stay off unless enabled.
 */
#include "link/link_logging.h"

Q_LOGGING_CATEGORY(lcLink, "quorvel.link", QtInfoMsg)
