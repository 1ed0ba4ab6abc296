#include "tools/kalventoctl/follow_line_format.h"

#include "control/decimal_number.h"
#include "tools/kalventoctl/ctl_failure.h"

#include <QDateTime>

#include <cstdlib>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A number of decimal digits only, as the program writes them.
std::optional<qint64> decimal(QByteArrayView digits)
{
    return DecimalNumber::bounded(digits, 0, std::numeric_limits<qint64>::max());
}

} // namespace

QByteArray FollowLineFormat::format(QByteArrayView streamLine, qint64 arrivedAt)
{
    if (streamLine.startsWith("LINE ")) {
        // The text may be empty, and then the space before it may be missing too.
        const QByteArrayView rest = streamLine.sliced(5);
        const qsizetype space = rest.indexOf(' ');
        const QByteArrayView text = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
        if (const auto sentAt = decimal(space < 0 ? rest : rest.first(space)))
            return timeStamp(*sentAt) + ' ' + text.toByteArray();
    } else if (streamLine.startsWith("MISSED ")) {
        if (const auto missed = decimal(streamLine.sliced(7)))
            return timeStamp(arrivedAt) + " (" + QByteArray::number(*missed) + " lines missed)";
    }
    throw CtlFailure(CtlFailure::Reason::StreamNotUnderstood, QString::fromUtf8(streamLine));
}

QByteArray FollowLineFormat::timeStamp(qint64 msecsSinceEpoch)
{
    if (m_clock == Clock::TimeOfDay) {
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(u"HH:mm:ss.zzz"_s).toLatin1();
    }
    if (!m_firstLineAt)
        m_firstLineAt = msecsSinceEpoch;
    // A line may carry a time a little before the first one's: a reply received while the
    // program was echoing a key, handed on after the echo.
    const qint64 since = msecsSinceEpoch - *m_firstLineAt;
    const qint64 magnitude = std::abs(since);
    return (since < 0 ? "-" : "+") + QByteArray::number(magnitude / 1000) + '.'
        + QByteArray::number(magnitude % 1000).rightJustified(3, '0');
}
