#pragma once
// The application shell's log: QT_LOGGING_RULES="kalvento.app.debug=true" and the like turn it on and off.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
