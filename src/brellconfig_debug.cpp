/*
 * Defines the "brell.config" logging category, which by default shows warnings and worse.
 */
#include "brellconfig_debug.h"

Q_LOGGING_CATEGORY(BRELLCONFIG_LOG, "brell.config", QtWarningMsg)
