/*
 * Defines the lcUi logging category, named kalvento.ui.
 */
#include "ui/windows_logging.h"

Q_LOGGING_CATEGORY(lcUi, "kalvento.ui")
