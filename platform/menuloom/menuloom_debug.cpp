/*
 * Defines the logging category, with messages below warning level off by default.
 */
#include "menuloom_debug.h"

Q_LOGGING_CATEGORY(MENULOOM_LOG, "brell.menuloom", QtWarningMsg)
