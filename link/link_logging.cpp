#include "link/link_logging.h"

// Defines the link's logging category that the header declares.
Q_LOGGING_CATEGORY(lcLink, "kalvento.link")
