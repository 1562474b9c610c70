/*
 * Defines the logging category under which this module's warnings are filtered.
 */
#include "tidinglog.h"

Q_LOGGING_CATEGORY(TIDING_LOG, "brell.tiding")
