#include "link/com_port_error.h"

#include <array>
#include <string>
#include <utility>

namespace {

struct StepText {
    ComPortStep step;
    const char *text;
};

// The one place the failure texts live. They keep the wording users and support notes know from
// the program's Windows days, so that a message reads the same on every system.
constexpr std::array<StepText, 6> stepTexts{{
    {ComPortStep::Open, "Unable to open com port"},
    {ComPortStep::SetLineState, "SetCommState function failed"},
    {ComPortStep::Purge, "PurgeComm function failed"},
    {ComPortStep::Write, "WriteFile function failed"},
    {ComPortStep::Read, "ReadFile function failed"},
    {ComPortStep::CountInput, "ClearCommError function failed"},
}};

constexpr bool tableFollowsEnumOrder()
{
    for (std::size_t i = 0; i < stepTexts.size(); ++i) {
        if (static_cast<std::size_t>(stepTexts[i].step) != i)
            return false;
    }
    return true;
}
static_assert(tableFollowsEnumOrder(), "stepTexts is looked up by the step's value");

std::string messageFor(ComPortStep step, int osError)
{
    // "win error code" is part of the known wording; the number is the system's errno.
    return std::string(EComPort::baseText(step)) + " (win error code: " + std::to_string(osError)
        + ')';
}

} // namespace

EComPort::EComPort(ComPortStep step, int osError, QString deviceName)
    : std::runtime_error(messageFor(step, osError))
    , m_step(step)
    , m_osError(osError)
    , m_deviceName(std::move(deviceName))
{
}

const char *EComPort::baseText(ComPortStep step)
{
    return stepTexts.at(static_cast<std::size_t>(step)).text;
}
