#pragma once
// The device link's log: QT_LOGGING_RULES="kalvento.link.debug=true" and the like turn it on and off.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)
