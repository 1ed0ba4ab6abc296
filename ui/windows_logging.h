#pragma once
// The windows' log: QT_LOGGING_RULES="kalvento.ui.debug=true" and the like turn it on and off.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
